/*
 * Checks that text on tinted fills keeps at least the minimum contrast ratio. Fixed colours are
 * compared as plain numbers, while buttons and badges are shown on a host widget, measured from
 * what was drawn and saved as screenshots. The drawn cases need the event loop drained between
 * show() and the measurement. Settings and the application palette are shared by the process, so
 * the fixture redirects the first and restores the second.
 */
#include "core/AccentColorOption.h"
#include "core/AppPrefs.h"
#include "scraper/SSGame.h"
#include "support/DrawnContrast.h"
#include "support/EventLoop.h"
#include "support/Screenshot.h"
#include "ui/AccentTint.h"
#include "ui/Appearance.h"
#include "ui/Preferences.h"
#include "ui/ProminentButton.h"
#include "ui/TextContrast.h"
#include "ui/manage/GameItemRow.h"
#include "ui/scraper/ManualSearchResultRow.h"
#include "ui/setup/SetupLook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Gives each test its own settings file in a temporary folder, so the accent colours stored below
// do not reach the user's settings.
class TintedTextTest : public ::testing::Test {
  protected:
    void SetUp() override { AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("Zorvane.conf"))); }
    void TearDown() override
    {
        // Runs before dir is destroyed, so the settings no longer point at the file when its
        // folder is removed.
        AppPrefs::useSettingsFile({});
        // The palette belongs to the whole application; a tint left in it would colour the tests
        // that run afterwards.
        QApplication::setPalette(QPalette());
    }

    QTemporaryDir dir;
};

} // namespace

// The fills of the tinted styles drawn from fixed colours, with the text each shows on them.
TEST(TintedText, EveryFixedTintCarriesReadableText)
{
    // A ratio needs an opaque fill. The scan cancel colour has alpha 204 of 255, so four fifths of
    // it are mixed with one fifth of this window colour before the ratio is taken.
    const QColor dark = Appearance::darkWindowColor();
    const struct {
        const char* style;
        QColor fill;
        QColor text;
    } cases[] = {
        {"game row badge", GameItemRow::badgeColor(false),
         TextContrast::textOn(GameItemRow::badgeColor(false))},
        {"CD game row badge", GameItemRow::badgeColor(true),
         TextContrast::textOn(GameItemRow::badgeColor(true))},
        {"scan cancel over the overlay", TextContrast::over(QColor(255, 59, 48, 204), dark), Qt::white},
        {"start download, blue end", QColor(0, 99, 219), Qt::white},
        {"start download, purple end", QColor(142, 68, 173), Qt::white},
    };
    // The badge rows test the text colour that textOn() picks; the other rows test white, whatever
    // textOn() would pick for their fill.
    for (const auto& c : cases)
        EXPECT_GE(TextContrast::ratio(c.text, c.fill), TextContrast::minimumRatio) << c.style;
}

// The first-run screens' buttons as drawn, over the black the screens stand on (the disclaimer's
// quit button over a light card).
TEST_F(TintedTextTest, TheFirstRunButtonsDrawReadableText)
{
    const QColor blue(0x0a, 0x84, 0xff);
    // Several fills are translucent, and one is fully transparent, so the backdrop decides part of
    // the contrast and belongs to the case.
    const struct {
        const char* name;
        QColor backdrop;
        QColor fill;
        QColor wanted;
    } cases[] = {
        {"disclaimerAccept", Qt::white, blue, Qt::white},
        {"disclaimerQuit", Qt::white, QColor(0xef, 0xef, 0xef), QColor(0xff, 0x3b, 0x30)},
        {"changeRomFolder", Qt::black, blue, Qt::white},
        {"setupGuide", Qt::black, SetupLook::white(0.12), Qt::white},
        {"configurationChoose", QColor(20, 20, 31), SetupLook::cyan(), Qt::black},
        {"guide", QColor(20, 20, 31), QColor(10, 132, 255, 60), QColor(120, 180, 255)},
        {"configurationClose", QColor(20, 20, 31), Qt::transparent, SetupLook::white(0.6)},
    };
    QWidget host;
    host.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&host);
    for (const auto& c : cases) {
        // The host fills itself with its Window colour, so changing that role is enough to paint
        // the backdrop behind the button.
        QPalette backdrop = host.palette();
        backdrop.setColor(QPalette::Window, c.backdrop);
        host.setPalette(backdrop);
        QPushButton* button = SetupLook::button(QString::fromLatin1(c.name), c.fill, c.wanted, 40);
        button->setText(QStringLiteral("Choose ROM Folder"));
        column->addWidget(button);
        host.show();
        // Lets the show and paint events run; before that there is nothing settled to measure.
        drainEvents();
        EXPECT_GE(drawnContrast(*button, 10), TextContrast::minimumRatio) << c.name;
        saveScreenshot(host, QStringLiteral("tinted-text-") + QString::fromLatin1(c.name));
        // Deleting the button also takes it out of the layout, so the next case stands alone on
        // the host.
        delete button;
    }
}

// Each accent colour: the prominent button and the numbered badge of a search result.
TEST_F(TintedTextTest, TextOnTheAccentReadsForEveryAccent)
{
    Preferences preferences;
    // Built on the preferences and therefore declared after them, so that it is destroyed first.
    AccentTint tint(preferences);
    for (const AccentColorOption option : AccentColor::allCases()) {
        // Set before the widgets are made, so that each pass builds them under the accent it
        // measures.
        preferences.setValue(AccentColor::preferenceKey, AccentColor::rawValue(option));
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        auto* button = new QPushButton(QStringLiteral("Install Latest Version…"));
        makeProminent(button);
        column->addWidget(button);
        SSGame game;
        game.id = QStringLiteral("1");
        auto* row = new ManualSearchResultRow(game, 7, &host);
        column->addWidget(row);
        host.show();
        drainEvents();
        const std::string where = AccentColor::rawValue(option).toStdString();
        EXPECT_GE(drawnContrast(*button, 5), TextContrast::minimumRatio) << where;
        // The badge is found by its object name, so renaming the label makes the search return
        // null and stops the test at the next line.
        auto* badge = row->findChild<QLabel*>(QStringLiteral("manualSearchResultNumber"));
        ASSERT_TRUE(badge);
        EXPECT_GE(drawnContrast(*badge, 8), TextContrast::minimumRatio) << where;
        saveScreenshot(host, QStringLiteral("tinted-text-accent-") + AccentColor::rawValue(option));
    }
}
