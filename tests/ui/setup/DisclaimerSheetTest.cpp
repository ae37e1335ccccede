/*
 * Opens the real sheet over a shown window, drives it with keys, clicks and menu actions, and
 * reads back what it stored, what it shows and how often it asked to quit. The fixture builds the
 * library, then the context, then the sheet, and takes them down in the opposite order. Widgets
 * are found by object name, so renaming one in the sheet breaks the lookups here. The first two
 * sheet tests measure drawn pixels and therefore wait for layout or the fade-in first. The last
 * test needs no window and checks the flag table alone.
 */
#include "ui/setup/DisclaimerSheet.h"

#include "core/SupportedLanguage.h"
#include "services/UpdateService.h"
#include "support/DrawnContrast.h"
#include "support/QStringPrinter.h"
#include "support/ScrollBarLook.h"
#include "support/ShellFixture.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"
#include "ui/input/GameControllerManager.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// The real sheet over a window, with the real string tables and a counted quit.
class DisclaimerSheetTest : public ShellFixture {
  protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        library = std::make_unique<GameLibraryManager>(libraryEnvironment());
        // Braces with new, because make_unique would pass these arguments in parentheses. The
        // library must already exist, as it is dereferenced here.
        context = std::unique_ptr<AppContext>(new AppContext{
            *library, LocalizationManager::shared(), preferences, updates, controller, [] { return false; }});
        window.resize(1100, 800);
        window.show();
        // The quit callback counts and does not end the process, so a test can go on after the
        // exit button.
        sheet = new DisclaimerSheet(
            *context, [this] { ++quits; }, &window);
        sheet->open();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a sheet
        // that never came up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    }
    void TearDown() override
    {
        // The sheet is also a child of window. Deleting it here takes it off the parent's list, so
        // window does not delete it again, and it goes while the context it was given still
        // exists.
        delete sheet;
        context.reset();
        library.reset();
        ShellFixture::TearDown();
    }

    // Gives null when no button has that name. The callers use the result unchecked, so a renamed
    // button crashes the test.
    QPushButton* buttonNamed(const char* name) const
    {
        return sheet->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // The expected text comes from a separate manager set to German, not from the shared one that
    // the sheet switches, so a switch that failed cannot agree with itself.
    QString german(const char* key) const
    {
        LocalizationManager tables(QStringLiteral(":"), {QStringLiteral("de")});
        return tables.localized(QString::fromLatin1(key));
    }

    std::unique_ptr<GameLibraryManager> library;
    Preferences preferences;
    NoUpdateService updates;
    GameControllerManager controller;
    std::unique_ptr<AppContext> context;
    QWidget window;
    DisclaimerSheet* sheet = nullptr;
    int quits = 0;
};

} // namespace

TEST_F(DisclaimerSheetTest, TheScrollBarHandleStandsOutAtTheStartOfTheText)
{
    // The smallest sheet, where the text needs its scroll bar.
    sheet->resize(sheet->minimumSize());
    // The new size reaches the layout and the scroll bar through events, so the bar is read after
    // they are handled.
    drainEvents();
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), bar->minimum());
    // A scroll area moves its content up as it scrolls, so y is 0 while the first line is in view.
    EXPECT_EQ(scroll->widget()->y(), 0);
    screenshot(*sheet, QStringLiteral("disclaimer-scroll-bar"));

    // The handle, at the top of the groove, differs from the card more than the rest of the
    // groove does: a handle as light as the card left the groove below looking like the handle.
    auto* card = sheet->findChild<QWidget*>(QStringLiteral("disclaimerCard"));
    // The card's colour is sampled at the middle of its width, 10 pixels below its top edge, in
    // the sheet's coordinates.
    const ScrollBarContrast contrast =
        scrollBarContrast(*sheet, *bar, card->mapTo(sheet, QPoint(card->width() / 2, 10)));
    // Stops on a negative value, which would weaken the next check: with -1 a handle differing by
    // just 30 would pass.
    ASSERT_GE(contrast.rest, 0) << "the handle at the top, with groove below it";
    EXPECT_GT(contrast.handle, contrast.rest + 30) << contrast.handle << " " << contrast.rest;
}

// The language button shows one chevron, the drawn one; the two buttons' texts read on their fills.
TEST_F(DisclaimerSheetTest, TheLanguageButtonHasOneChevronAndTheButtonsRead)
{
    auto* card = sheet->findChild<QWidget*>(QStringLiteral("disclaimerCard"));
    // The card carries a graphics effect while it fades in. Contrast measured before the effect is
    // gone would be that of half-faded colours.
    ASSERT_TRUE(processEventsUntil([card] { return !card->graphicsEffect(); }, 10000)) << "faded in";
    auto* language = sheet->findChild<QToolButton*>(QStringLiteral("languageMenuButton"));
    ASSERT_TRUE(language);
    EXPECT_EQ(language->text(), QStringLiteral("🇬🇧  English"));
    EXPECT_FALSE(language->icon().isNull());
    EXPECT_EQ(sheet->languageMenu().layoutDirection(), Qt::LeftToRight) << "the chevron's side only";
    // Narrower than its size hint, the button would cut its text or the chevron.
    EXPECT_GE(language->width(), language->sizeHint().width());
    for (const char* name : {"disclaimerAcceptButton", "disclaimerQuitButton"})
        EXPECT_GE(drawnContrast(*buttonNamed(name), 14), TextContrast::minimumRatio) << name;
    screenshot(*language, QStringLiteral("disclaimer-language-button"));
    // popup() returns at once, unlike exec(), so the test can go on to take the picture.
    sheet->languageMenu().popup(language->mapToGlobal(QPoint(0, language->height())));
    drainEvents();
    screenshot(sheet->languageMenu(), QStringLiteral("disclaimer-language-menu"));
    sheet->languageMenu().hide();
    screenshot(*sheet, QStringLiteral("disclaimer-buttons"));
}

// The rows share one sheet and run in order, so the row that closes it stands last. The quit count
// is never reset: "return" expects 1 because "exit" before it already counted one.
TEST_F(DisclaimerSheetTest, OnlyAcceptAndExitDoAnything)
{
    const struct {
        const char* name;
        std::function<void(DisclaimerSheet&)> act;
        bool stored;
        bool open;
        int quits;
    } cases[] = {
        {"escape", [](DisclaimerSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }, false, true, 0},
        {"window-close", [](DisclaimerSheet& s) { s.close(); }, false, true, 0},
        {"exit",
         [this](DisclaimerSheet&) { QTest::mouseClick(buttonNamed("disclaimerQuitButton"), Qt::LeftButton); },
         false, true, 1},
        {"return", [](DisclaimerSheet& s) { QTest::keyClick(&s, Qt::Key_Return); }, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(*sheet);
        drainEvents();
        EXPECT_EQ(AppPrefs::boolean(Preferences::disclaimerAcceptedKey, false), c.stored);
        EXPECT_EQ(sheet->isVisible(), c.open);
        EXPECT_EQ(quits, c.quits);
        if (c.open)
            screenshot(*sheet, QStringLiteral("disclaimer-after-") + QString::fromLatin1(c.name));
    }
}

TEST_F(DisclaimerSheetTest, GermanSwitchesTheTablesTheLabelAndTheCheckmark)
{
    QAction* deutsch = sheet->languageMenu().findChild<QAction*>(QStringLiteral("language_de"));
    ASSERT_TRUE(deutsch);
    EXPECT_TRUE(sheet->languageMenu().findChild<QAction*>(QStringLiteral("language_en"))->isChecked());
    deutsch->trigger();
    EXPECT_EQ(AppPrefs::string(LocalizationManager::preferenceKey), "de");
    EXPECT_EQ(LocalizationManager::shared().currentLanguage(), SupportedLanguage::de);
    // Read straight after the trigger with no events handled between, so the open sheet must
    // change its texts within the action itself.
    EXPECT_EQ(buttonNamed("disclaimerAcceptButton")->text(), german("disclaimer_accept"));
    EXPECT_EQ(buttonNamed("disclaimerQuitButton")->text(), german("disclaimer_exit"));
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("disclaimerText"))->text(),
              german("disclaimer_full_text"));
    auto* menuButton = sheet->findChild<QWidget*>(QStringLiteral("languageMenuButton"));
    EXPECT_TRUE(menuButton->property("text").toString().contains(QStringLiteral("🇩🇪 ")));
    EXPECT_TRUE(menuButton->property("text").toString().contains(QStringLiteral("Deutsch")));
    EXPECT_TRUE(deutsch->isChecked());
    EXPECT_FALSE(sheet->languageMenu().findChild<QAction*>(QStringLiteral("language_en"))->isChecked());
    screenshot(*sheet, QStringLiteral("disclaimer-german"));

    // The current language chosen again is stored again.
    AppPrefs::remove(LocalizationManager::preferenceKey);
    // Without the removal above, the value left by the first choice would pass the next check.
    deutsch->trigger();
    EXPECT_EQ(AppPrefs::string(LocalizationManager::preferenceKey), "de");
    // Choosing a language must not count as accepting: the key is absent, not merely false.
    EXPECT_FALSE(AppPrefs::contains(Preferences::disclaimerAcceptedKey));
}

// A flag cannot be worked out from the language code: English, "en", has the flag of GB. Each flag
// is two symbols of four UTF-8 bytes, so the expected text needs fromUtf8. fromLatin1 would make
// eight characters of it.
TEST(LanguageFlags, EachLanguageHasItsFlag)
{
    const struct {
        SupportedLanguage language;
        const char* flag;
    } cases[] = {{SupportedLanguage::en, "🇬🇧"},
                 {SupportedLanguage::it, "🇮🇹"},
                 {SupportedLanguage::fr, "🇫🇷"},
                 {SupportedLanguage::es, "🇪🇸"},
                 {SupportedLanguage::de, "🇩🇪"}};
    for (const auto& c : cases)
        EXPECT_EQ(Language::flag(c.language), QString::fromUtf8(c.flag));
}
