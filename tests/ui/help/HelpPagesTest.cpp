/*
 * Checks the help pages both as open windows and as data. HelpPagesTest opens pages through a
 * WindowPresenter, reads their labels by object name and switches the shared LocalizationManager
 * while a page is open. The HelpPageTest cases open no window: they load a page's resource and
 * either read its JSON or build its content from a language, a LocalizationManager and HelpValues.
 * Tests that walk through several pages close one before they open the next.
 */
#include "ui/help/HelpPages.h"

#include "platform/SharedSavesFolder.h"
#include "support/QStringPrinter.h"
#include "support/ScopedVariable.h"
#include "support/ScrollBarLook.h"
#include "support/ShellFixture.h"
#include "ui/Icons.h"
#include "ui/WindowPresenter.h"
#include "ui/help/HelpPage.h"
#include "ui/help/PadGuideCatalog.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

namespace {

// A window whose presenter knows the three help pages.
class HelpPagesTest : public ShellFixture {
  protected:
    // The rows must be registered before open() can present a page by its id. They are made with
    // the shared LocalizationManager, the one the tests switch, so an open page can follow the
    // change.
    void SetUp() override
    {
        ShellFixture::SetUp();
        window.resize(900, 700);
        window.show();
        presenter.registerSheets(HelpPages::rows(LocalizationManager::shared()));
    }

    // Events are drained before the page is looked at, so the dialog has been laid out. A wrong
    // page is only recorded as a failure and the test goes on, which is why callers assert the
    // returned pointer before using it.
    QDialog* open(const QString& id)
    {
        presenter.present(id);
        drainEvents();
        EXPECT_EQ(presenter.current(), id);
        return presenter.currentDialog();
    }

    // Gives the texts of the labels that share one object name, such as every "helpBullet" of the
    // page. The list is empty when no label has that name, so first() on the result needs at least
    // one.
    static QStringList texts(const QWidget* dialog, const QString& name)
    {
        QStringList all;
        for (const QLabel* label : dialog->findChildren<QLabel*>(name))
            all << label->text();
        return all;
    }

    // Declared before the presenter, which holds its address: members are destroyed in reverse
    // order, so the presenter goes first.
    QWidget window;
    WindowPresenter presenter{&window};
};

// What one page must show in English and in German. Headings are compared as complete lists in
// page order, while the two intros are only the beginning of the first intro paragraph.
struct PageCase {
    QString id;
    QString title;
    QString germanTitle;
    QStringList headings;
    QStringList germanHeadings;
    QString intro;
    QString germanIntro;
};

// Built on the first call, while a test runs, so the list does not depend on the order in which
// static objects of different source files are initialised.
const QList<PageCase>& pageCases()
{
    static const QList<PageCase> cases{
        {HelpPages::libraryStructureGuide,
         "ROM Library Structure",
         "Aufbau der ROM-Bibliothek",
         {"Example", "Checklist", "Folders", "Rules", "Tips"},
         {"Beispiel", "Checkliste", "Ordner", "Regeln", "Tipps"},
         "Pick a folder on your computer as your ROM LIBRARY.",
         "Wähle einen Ordner auf deinem Computer als ROM-BIBLIOTHEK."},
        {HelpPages::setupGuide,
         "Setup Guide",
         "Einrichtungsanleitung",
         {"ROM Path", "BIOS Files", "Overlays", "Scan"},
         {"ROM-Pfad", "BIOS-Dateien", "Overlays", "Scan"},
         "Zorvane handles the technical setup itself",
         "Zorvane erledigt die technische Einrichtung selbst"},
        {HelpPages::supportPrivacy,
         "Support & Privacy",
         "Support & Datenschutz",
         {"Support", "Privacy", "Legal", "Notes"},
         {"Support", "Datenschutz", "Rechtliches", "Hinweise"},
         "Quick info about how to get support",
         "Kurz erklärt: wie du Hilfe bekommst"},
    };
    return cases;
}

} // namespace

TEST_F(HelpPagesTest, AnOpenPageFollowsTheLanguageAndTheCloseButtonEndsIt)
{
    for (const PageCase& page : pageCases()) {
        SCOPED_TRACE(page.id.toStdString());
        // The round before ends in German, so the language is set back before the next page is
        // opened.
        LocalizationManager::shared().setCurrentLanguage(SupportedLanguage::en);
        QDialog* dialog = open(page.id);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->windowTitle(), page.title);
        EXPECT_EQ(texts(dialog, QStringLiteral("helpHeading")), page.headings);
        EXPECT_TRUE(texts(dialog, QStringLiteral("helpIntro")).first().startsWith(page.intro));
        const QStringList bullets = texts(dialog, QStringLiteral("helpBullet"));
        // The same button is used again after the switch to German, so it must survive the change
        // and only take a new text.
        auto* close = dialog->findChild<QPushButton*>(QStringLiteral("helpClose"));
        EXPECT_EQ(close->text(), "Close");

        LocalizationManager::shared().setCurrentLanguage(SupportedLanguage::de);
        EXPECT_EQ(dialog->windowTitle(), page.germanTitle);
        EXPECT_EQ(texts(dialog, QStringLiteral("helpHeading")), page.germanHeadings);
        EXPECT_TRUE(texts(dialog, QStringLiteral("helpIntro")).first().startsWith(page.germanIntro));
        const QStringList germanBullets = texts(dialog, QStringLiteral("helpBullet"));
        // An equal count with different texts shows that the German bullets replaced the English
        // ones. Had they been added, the count would have doubled.
        EXPECT_EQ(germanBullets.size(), bullets.size());
        EXPECT_NE(germanBullets, bullets);
        EXPECT_EQ(close->text(), "Schließen");

        QTest::mouseClick(close, Qt::LeftButton);
        drainEvents();
        // The close button must also clear the presenter's current page, not just hide the dialog;
        // the next round opens its page from that state.
        EXPECT_FALSE(presenter.current());
    }
}

TEST_F(HelpPagesTest, TheLibraryGuideTranslatesItsFolderListAndTreeRoot)
{
    QDialog* dialog = open(HelpPages::libraryStructureGuide);
    ASSERT_TRUE(dialog);
    EXPECT_GE(dialog->width(), 640);
    EXPECT_GE(dialog->height(), 520);
    QStringList folders = texts(dialog, QStringLiteral("helpFolder"));
    // Asserted rather than expected, because first() and last() below need a list that is not
    // empty.
    ASSERT_EQ(folders.size(), 26);
    EXPECT_EQ(folders.first(), "3DO/ — 3DO games (.chd/.cue/.bin)");
    EXPECT_EQ(folders.last(),
              "Videos/ — Contains subfolders for each system with videos (e.g. Videos/Dreamcast/)");
    EXPECT_TRUE(
        texts(dialog, QStringLiteral("helpTree")).first().startsWith(QStringLiteral("ROM LIBRARY/\n├─ ")));
    // The checklist has 8 bullets, the rules 5 and the tips 1, 14 in all. Folder rows carry the
    // name "helpFolder" and are not counted here.
    EXPECT_EQ(texts(dialog, QStringLiteral("helpBullet")).size(), 8 + 5 + 1);

    LocalizationManager::shared().setCurrentLanguage(SupportedLanguage::de);
    // The list holds copies of the label texts, so it has to be read again after the switch.
    folders = texts(dialog, QStringLiteral("helpFolder"));
    ASSERT_EQ(folders.size(), 26);
    EXPECT_EQ(folders.first(), "3DO/ — 3DO-Spiele (.chd/.cue/.bin)");
    EXPECT_TRUE(
        texts(dialog, QStringLiteral("helpTree")).first().startsWith(QStringLiteral("ROM-BIBLIOTHEK/\n├─ ")));

    LocalizationManager::shared().setCurrentLanguage(SupportedLanguage::it);
    EXPECT_EQ(texts(dialog, QStringLiteral("helpHeading")),
              QStringList({"Esempio", "Checklist", "Cartelle", "Regole", "Suggerimenti"}));
}

// A page opens at its top and a change of language shows the new page from its top too.
TEST_F(HelpPagesTest, EveryPageOpensAtItsTop)
{
    for (const QString& id : HelpPages::ids()) {
        QDialog* dialog = open(id);
        ASSERT_TRUE(dialog);
        drainEvents();
        QScrollBar* scroll = dialog->findChild<QScrollArea*>()->verticalScrollBar();
        // The page must be able to scroll, or a value of 0 would prove nothing about where it
        // opens.
        EXPECT_GT(scroll->maximum(), 0) << id.toStdString() << ": taller than the window";
        EXPECT_EQ(scroll->value(), 0) << id.toStdString();
        // Moved to the end first, so that the 0 expected below can come only from the change of
        // language.
        scroll->setValue(scroll->maximum());
        LocalizationManager::shared().setCurrentLanguage(SupportedLanguage::fr);
        drainEvents();
        EXPECT_EQ(scroll->value(), 0) << id.toStdString() << " in French";
        // Back to English, so the next page again goes through a real change when French is set.
        LocalizationManager::shared().setCurrentLanguage(SupportedLanguage::en);
        presenter.dismiss(id);
        drainEvents();
    }
}

// At its top a page shows its scroll bar's handle at the top: the handle stands out from the
// window more than the groove below it, in a light and a dark window. The standard handle was as
// light as a light window, and its darker groove below read as a handle at the page's end.
TEST_F(HelpPagesTest, AtItsTopThePageShowsTheHandleAtTheTop)
{
    // The palette is shared by the whole application, so it is kept here and put back after the
    // loops.
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        // Set before the page is opened, so the dialog is built with it. Given two colours,
        // QPalette takes the button colour first and the window colour second; given one, it
        // derives the rest from the button colour.
        QApplication::setPalette(dark ? QPalette(QColor(53, 53, 53), QColor(42, 42, 42))
                                      : QPalette(QColor(239, 239, 239)));
        for (const QString& id : HelpPages::ids()) {
            SCOPED_TRACE(id.toStdString() + (dark ? " dark" : " light"));
            QDialog* dialog = open(id);
            ASSERT_TRUE(dialog);
            drainEvents();
            auto* scroll = dialog->findChild<QScrollArea*>();
            QScrollBar* bar = scroll->verticalScrollBar();
            ASSERT_EQ(bar->value(), 0);
            // The window's fill beside the close button.
            auto* close = dialog->findChild<QPushButton*>(QStringLiteral("helpClose"));
            // Six pixels left of the button at half its height, mapped to the dialog: a spot of
            // plain window colour that both parts of the scroll bar are measured against.
            const QPoint fill = close->mapTo(dialog, QPoint(-6, close->height() / 2));
            const ScrollBarContrast contrast = scrollBarContrast(*dialog, *bar, fill);
            // A negative rest stops the test here, because it would make the comparison below too
            // easy: with -1, a handle contrast of 30 would already pass.
            ASSERT_GE(contrast.rest, 0) << "the handle at the top, with groove below it";
            // The handle must lead by more than 30, not just be ahead: with a rest of 12 it has to
            // be above 42.
            EXPECT_GT(contrast.handle, contrast.rest + 30) << contrast.handle << " " << contrast.rest;
            if (id == HelpPages::setupGuide)
                screenshot(*dialog, QStringLiteral("help-setupGuide-top-%1").arg(dark ? u"dark" : u"light"));
            presenter.dismiss(id);
            drainEvents();
        }
    }
    QApplication::setPalette(original);
}

TEST_F(HelpPagesTest, ScreenshotsOfEveryPageInEveryLanguage)
{
    for (const QString& id : HelpPages::ids()) {
        QDialog* dialog = open(id);
        ASSERT_TRUE(dialog);
        // The page stays open through the languages and is drawn anew for each. Page id and
        // language code both go into the file name, so no picture overwrites another.
        for (SupportedLanguage language : Language::allCases()) {
            LocalizationManager::shared().setCurrentLanguage(language);
            drainEvents();
            screenshot(*dialog,
                       QStringLiteral("help-") + id + QLatin1Char('-') + Language::rawValue(language));
        }
        presenter.dismiss(id);
        drainEvents();
    }
}

TEST_F(HelpPagesTest, ThePrivacyPageNamesThisComputersFoldersWithTheHomeAsTilde)
{
    // The home is set to a folder inside the test's own directory, so the paths shortened to a
    // tilde do not depend on who runs the test.
    const ScopedVariable home("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    const ScopedVariable data("XDG_DATA_HOME", QByteArray());
    // In test mode QStandardPaths answers with folders below ~/.qttest, hence the
    // ~/.qttest/share/Zorvane expected further down. It is switched off right after the page is
    // built and before the assertion, which could leave the test early.
    QStandardPaths::setTestModeEnabled(true);
    // This folder lies outside the home, so the page must show it in full, without a tilde.
    AppPrefs::setValue(SharedSavesFolder::preferenceKey, QStringLiteral("/mnt/nas/Zorvane Saves"));
    QDialog* dialog = open(HelpPages::supportPrivacy);
    QStandardPaths::setTestModeEnabled(false);
    ASSERT_TRUE(dialog);
    // Joined into one text, so a path may stand in any bullet and a failure prints them all.
    const QString bullets = texts(dialog, QStringLiteral("helpBullet")).join(QLatin1Char('\n'));
    EXPECT_TRUE(bullets.contains(QStringLiteral("~/Documents/Zorvane/Library.json")))
        << bullets.toStdString();
    EXPECT_TRUE(bullets.contains(QStringLiteral("caches in ~/.qttest/share/Zorvane.")))
        << bullets.toStdString();
    EXPECT_TRUE(bullets.contains(QStringLiteral("live in /mnt/nas/Zorvane Saves;"))) << bullets.toStdString();
    EXPECT_TRUE(bullets.contains(QStringLiteral("“shared_saves_path”"))) << bullets.toStdString();
    screenshot(*dialog, QStringLiteral("help-supportPrivacy-paths"));
}

TEST(HelpPageTest, SupportBulletsWithoutAnAddressAreLeftOutAndHomeBecomesTilde)
{
    const HelpPage page = HelpPage::load(HelpPages::resourceName(HelpPages::supportPrivacy));
    // This manager knows English only, while French and then German are passed to content(): the
    // bullets must follow the language passed in.
    LocalizationManager english(QStringLiteral(":"), {QStringLiteral("en")});
    HelpValues values;
    values.library = QStringLiteral("~/Documents/Zorvane/Library.json");
    values.appSupport = QStringLiteral("~/.local/share/Zorvane");
    values.sharedFolder = QStringLiteral("~/Nextcloud/Saves");
    values.year = 2026;
    QStringList support = page.content(SupportedLanguage::fr, english, values).blocks.first().bullets;
    // Website and email are still empty, so two of the three support bullets drop out and the one
    // about the Diagnostic menu remains. With both set, all three appear, website first.
    ASSERT_EQ(support.size(), 1);
    EXPECT_TRUE(support.first().startsWith(QStringLiteral("Utilisez le menu Diagnostic")));

    values.website = QStringLiteral("https://zorvane.example");
    values.email = QStringLiteral("help@zorvane.example");
    const HelpPage::Content content = page.content(SupportedLanguage::de, english, values);
    support = content.blocks.first().bullets;
    ASSERT_EQ(support.size(), 3);
    EXPECT_EQ(support.at(0), "Website: https://zorvane.example");
    EXPECT_EQ(support.at(1), "E‑Mail: help@zorvane.example");
    // Blocks count from 0, so this is the third one, the legal part; the year in its last line
    // comes from values.year.
    EXPECT_EQ(content.blocks.at(2).bullets.last(), "© 2026 die Mitwirkenden von Zorvane.");

    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    // A slash at the end of the home makes no difference, and the home itself becomes a bare
    // tilde. The match must end at a folder name: /home/ada is a prefix of /home/adam/x, yet that
    // path stays whole. A home of "/" shortens nothing, or every path would begin with a tilde.
    for (const Case& c : {Case{"/home/ada/Documents/Zorvane", "/home/ada", "~/Documents/Zorvane"},
                          Case{"/home/ada", "/home/ada/", "~"},
                          Case{"/home/adam/x", "/home/ada", "/home/adam/x"}, Case{"/srv/x", "/", "/srv/x"}})
        EXPECT_EQ(HelpValues::abbreviated(QString::fromUtf8(c.path), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.shown))
            << c.path;
}

TEST(HelpPageTest, TheEnglishExampleTreeIsDrawnAsGiven)
{
    const HelpPage page = HelpPage::load(HelpPages::resourceName(HelpPages::libraryStructureGuide));
    QFile fixture(QStringLiteral(ZORVANE_TEST_AREA_DIR "/fixtures/example-tree.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    LocalizationManager english(QStringLiteral(":"), {QStringLiteral("en")});
    const HelpPage::Content content = page.content(SupportedLanguage::en, english, HelpValues{});
    // The file is compared as it stands, line ends included. The tree has no newline at its end,
    // so a fixture saved with a final newline would fail.
    EXPECT_EQ(content.blocks.first().tree, QString::fromUtf8(fixture.readAll()));
    EXPECT_FALSE(content.blocks.first().tree.endsWith(QLatin1Char('\n')));
}

TEST(HelpPageTest, EverySymbolTheHelpWindowsDrawIsBundled)
{
    QStringList symbols{QStringLiteral("gamecontroller.fill"), QStringLiteral("photo")};
    const QJsonArray folders = HelpPage::load(HelpPages::resourceName(HelpPages::libraryStructureGuide))
                                   .data()
                                   .value(u"folders")
                                   .toArray();
    // A resource without the "folders" array would give an empty list here, and the loop would
    // then pass without checking a single folder icon.
    EXPECT_EQ(folders.size(), 26);
    for (const QJsonValue& folder : folders)
        symbols << folder.toObject().value(u"icon").toString();
    for (const PadGuideController& controller : PadGuideCatalog::controllers())
        symbols << controller.symbol;
    for (const QString& symbol : symbols)
        EXPECT_TRUE(Icons::exists(symbol)) << symbol.toStdString();
}

TEST(HelpPageTest, EveryLanguageHasEveryTextOfEveryPageAndSpeaksOfThisComputer)
{
    // The number of entries each list must have, the same in every language. A translation that
    // drops or splits a paragraph is caught even when its other texts are fine.
    const QHash<QString, QHash<QString, int>> counts{
        {HelpPages::libraryStructureGuide,
         {{"introParagraphs", 3}, {"checklist", 8}, {"folderRows", 26}, {"rules", 5}, {"tips", 1}}},
        {HelpPages::setupGuide,
         {{"introParagraphs", 2}, {"stepRomPath", 2}, {"stepBIOS", 3}, {"stepOverlays", 2}, {"stepScan", 2}}},
        {HelpPages::supportPrivacy,
         {{"introParagraphs", 2},
          {"supportBullets", 3},
          {"privacyBullets", 6},
          {"legalBullets", 4},
          {"notesBullets", 2}}},
    };
    // Mac and macOS match as whole words, so "Machine" passes, while iCloud and ~/Library match
    // anywhere. A path like ~/Documents/Zorvane/Library.json passes, as Library does not follow
    // the tilde directly.
    static const QRegularExpression apple(QStringLiteral("\\bMac\\b|\\bmacOS\\b|iCloud|~/Library"));
    for (const QString& id : HelpPages::ids()) {
        const QJsonObject languages =
            HelpPage::load(HelpPages::resourceName(id)).data().value(u"languages").toObject();
        for (SupportedLanguage language : Language::allCases()) {
            const QString code = Language::rawValue(language);
            SCOPED_TRACE(QString(id + QLatin1Char('/') + code).toStdString());
            // A language the page lacks gives an empty object rather than an error; it then shows
            // up below as lists of size 0.
            const QJsonObject texts = languages.value(code).toObject();
            for (auto it = counts.value(id).cbegin(); it != counts.value(id).cend(); ++it) {
                const QJsonArray items = texts.value(it.key()).toArray();
                EXPECT_EQ(items.size(), it.value()) << it.key().toStdString();
                for (const QJsonValue& item : items) {
                    // An entry that is not a string reads as empty text, so it fails here as well.
                    EXPECT_FALSE(item.toString().trimmed().isEmpty()) << it.key().toStdString();
                    EXPECT_FALSE(apple.match(item.toString()).hasMatch()) << item.toString().toStdString();
                }
            }
            // The folder tree belongs to the library guide alone, so its root name must be there
            // and in no other page.
            if (id == HelpPages::libraryStructureGuide)
                EXPECT_FALSE(texts.value(u"exampleRoot").toString().isEmpty());
            else
                EXPECT_FALSE(texts.contains(u"exampleRoot"));
        }
    }
}

// The guide sends the user to the welcome screen's button under the name the button shows.
TEST(HelpPageTest, TheSetupGuideNamesTheFolderButtonAsItReads)
{
    const HelpPage page = HelpPage::load(HelpPages::resourceName(HelpPages::setupGuide));
    for (SupportedLanguage language : Language::allCases()) {
        const QString code = Language::rawValue(language);
        SCOPED_TRACE(code.toStdString());
        LocalizationManager strings(QStringLiteral(":"), {code});
        // Makes sure the manager really took this language. Otherwise the button's text could come
        // from another one and the comparison below would blame the guide.
        ASSERT_EQ(strings.currentLanguage(), language);
        const QString bullet = page.content(language, strings, HelpValues{}).blocks.first().bullets.first();
        const QString button = strings.localized(QStringLiteral("change_rom_folder"));
        // The quotation marks are part of the search, so the button's complete text must stand
        // between them; a shortened name fails. For English the text between them is "Configure
        // ROM Path…", ellipsis included.
        EXPECT_TRUE(bullet.contains(u'‘' + button + u'’')) << bullet.toStdString();
        if (language == SupportedLanguage::en) {
            EXPECT_EQ(bullet, "In Zorvane: welcome screen → ‘Configure ROM Path…’.");
        }
    }
}
