/*
 * Checks what gives the windows their look: the stored accent and the palette made from it, dark
 * mode, the bundled symbols and the arithmetic behind readable text. The LookTest cases write to a
 * settings file in a temporary folder and TearDown puts the application palette back, since both
 * are shared by the whole process. An accent travels from Preferences through AccentTint into the
 * application palette, and reaches the windows once the event loop has run.
 */
#include "ui/AccentTint.h"
#include "ui/Appearance.h"
#include "ui/Icons.h"
#include "ui/Preferences.h"
#include "ui/TextContrast.h"
#include "ui/main/MainWindow.h"

#include "core/AppPrefs.h"
#include "support/EventLoop.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

class LookTest : public ::testing::Test {
  protected:
    void SetUp() override { AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("Zorvane.conf"))); }
    void TearDown() override
    {
        // The settings path is static state, so it is let go here, before the fixture's destructor
        // deletes the temporary folder it points into.
        AppPrefs::useSettingsFile({});
        QApplication::setPalette(QPalette());
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(LookTest, TheStoredAccentTintsEveryWindowAndAnUnknownOneIsCyan)
{
    // The capital in "Red", set against the last row's "red", shows that letter case counts; a
    // value that matches no accent falls back to cyan.
    const struct {
        const char* stored;
        AccentColorOption option;
        QRgb rgb;
    } cases[] = {
        {"blue", AccentColorOption::blue, 0x007aff},     {"pink", AccentColorOption::pink, 0xff2d55},
        {" Magenta", AccentColorOption::cyan, 0x32ade6}, {"Red", AccentColorOption::cyan, 0x32ade6},
        {"red", AccentColorOption::red, 0xff3b30},
    };
    Preferences preferences;
    AccentTint tint(preferences);
    QWidget first;
    QWidget second;
    first.show();
    second.show();
    for (const auto& c : cases) {
        preferences.setValue(AccentColor::preferenceKey, QString::fromLatin1(c.stored));
        EXPECT_EQ(tint.current(), c.option) << c.stored;
        drainEvents(); // windows take the new palette from the event loop
        // Colours in the table have no alpha, while QColor::rgb() gives an opaque colour as
        // 0xffRRGGBB, so the alpha byte is added: 0x007aff is compared as 0xff007aff.
        for (QWidget* window : {&first, &second})
            EXPECT_EQ(window->palette().color(QPalette::Highlight).rgb(), 0xff000000 | c.rgb) << c.stored;
    }
    // Nothing stored at all.
    preferences.remove(AccentColor::preferenceKey);
    EXPECT_EQ(tint.current(), AccentColorOption::cyan);
}

TEST_F(LookTest, DarkModeFollowsThePalette)
{
    MainWindow window([] { return false; });
    QSignalSpy changes(&window, &MainWindow::darkModeChanged);
    // Dark comes first, so that with a window that starts light each step is a change of mode; the
    // two signals counted below rely on that.
    for (const bool dark : {true, false}) {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(236, 236, 236));
        window.setPalette(palette);
        EXPECT_EQ(window.isDarkMode(), dark);
    }
    EXPECT_EQ(changes.count(), 2);
    // This constructor derives the whole palette from one button colour and uses it as the window
    // colour too, so a single dark grey is enough for a dark palette.
    EXPECT_TRUE(Appearance::isDark(QPalette(QColor(20, 20, 20))));
}

TEST(Icons, EveryBundledSymbolDrawsInItsTint)
{
    const QStringList names = QDir(QStringLiteral(":/Symbols")).entryList({QStringLiteral("*.svg")});
    ASSERT_FALSE(names.isEmpty());
    for (QString name : names) {
        // Cuts ".svg" off a copy of the name. Symbol names contain dots themselves, as in
        // house.fill, so cutting at the first dot would not do.
        name.chop(4);
        const QIcon icon = Icons::symbol(name, QColor(255, 0, 0));
        ASSERT_FALSE(icon.isNull()) << name.toStdString();
        const QImage image = icon.pixmap(48, 48).toImage();
        int painted = 0;
        int offTint = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() > 200) {
                    ++painted;
                    if (pixel.red() < 240 || pixel.green() > 15 || pixel.blue() > 15)
                        ++offTint;
                }
            }
        // 48 * 48 / 20 is 115 in integers, so at least 116 nearly opaque pixels must be there.
        // Without this, an icon that draws nothing would pass the tint check.
        EXPECT_GT(painted, 48 * 48 / 20) << name.toStdString();
        EXPECT_EQ(offTint, 0) << name.toStdString();
    }
    for (const char* name : {"house.fill", "xmark.circle.fill", "cup.and.saucer.fill", "gamecontroller.fill",
                             "flame.fill", "checkmark"})
        EXPECT_TRUE(Icons::exists(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(Icons::symbol(QStringLiteral("no.such.symbol")).isNull());
}

TEST(TextContrast, RatiosAndTheTextChosenForAFill)
{
    // White on black gives (1 + 0.05) / (0 + 0.05) = 21, the highest ratio there is, and a colour
    // on itself gives the lowest, 1.
    const struct {
        QColor first;
        QColor second;
        double ratio;
    } ratios[] = {
        {Qt::white, Qt::black, 21.0},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0x00, 0x7a, 0xff), Qt::white, 4.02},
        {QColor(0x32, 0xad, 0xe6), QColor(0x32, 0xad, 0xe6), 1.0},
    };
    for (const auto& c : ratios) {
        EXPECT_NEAR(TextContrast::ratio(c.first, c.second), c.ratio, 0.01) << c.first.name().toStdString();
        EXPECT_NEAR(TextContrast::ratio(c.second, c.first), c.ratio, 0.01) << "either order";
    }
    // Dark text on light fills, white on dark ones.
    const struct {
        QColor fill;
        QColor text;
    } fills[] = {
        {QColor(0xff, 0x95, 0x00), Qt::black}, {QColor(0x34, 0xc7, 0x59), Qt::black},
        {QColor(0x0a, 0x84, 0xff), Qt::black}, {QColor(0x00, 0x63, 0xdb), Qt::white},
        {QColor(0x8e, 0x44, 0xad), Qt::white}, {QColor(40, 40, 42), Qt::white},
    };
    // The two blues lie on either side of the switch: 0x0a84ff has a ratio of about 5.8 to black
    // and 3.6 to white, 0x0063db about 3.8 and 5.5.
    for (const auto& c : fills)
        EXPECT_EQ(TextContrast::textOn(c.fill), c.text) << c.fill.name().toStdString();
    // A translucent colour shows blended with what is under it.
    EXPECT_EQ(TextContrast::over(QColor(255, 255, 255, 0), Qt::black).rgb(), QColor(Qt::black).rgb());
    // Alpha 204 is 0.8 of 255, so red becomes 0.8 * 255 + 0.2 * 40 = 212; the margin of 1 allows
    // for rounding.
    EXPECT_NEAR(TextContrast::over(QColor(255, 59, 48, 204), QColor(40, 40, 42)).red(), 212, 1);
    // A wanted colour that reads stays; one that does not is moved until it does.
    EXPECT_EQ(TextContrast::readable(Qt::white, Qt::black), QColor(Qt::white));
    const QColor red = TextContrast::readable(QColor(0xff, 0x3b, 0x30), QColor(0xef, 0xef, 0xef));
    EXPECT_GE(TextContrast::ratio(red, QColor(0xef, 0xef, 0xef)), TextContrast::minimumRatio);
    // Black would reach the ratio as well, but with equal red and green, so this keeps the hue
    // from being given up.
    EXPECT_GT(red.red(), red.green()) << "still a red";
}

// Every accent: the text on the highlight (prominent buttons, selected rows) reads, and the
// secondary texts read on the window and on the faint panels over it, in light and in dark.
TEST_F(LookTest, TextOnTheAccentAndSecondaryTextsReadInLightAndDark)
{
    Preferences preferences;
    AccentTint tint(preferences);
    const QColor panel(128, 128, 128, 20);
    for (const bool dark : {false, true}) {
        QPalette theme =
            dark ? QPalette(QColor(53, 53, 53), QColor(42, 42, 42)) : QPalette(QColor(239, 239, 239));
        // The theme goes in before the accents, because storing an accent puts the tint on top of
        // this palette. The application palette is then read straight away, without running
        // events.
        QApplication::setPalette(theme);
        for (const AccentColorOption option : AccentColor::allCases()) {
            preferences.setValue(AccentColor::preferenceKey, AccentColor::rawValue(option));
            const QPalette palette = QApplication::palette();
            const std::string where =
                AccentColor::rawValue(option).toStdString() + (dark ? " dark" : " light");
            EXPECT_EQ(Appearance::isDark(palette), dark) << where;
            EXPECT_GE(TextContrast::ratio(palette.color(QPalette::HighlightedText),
                                          palette.color(QPalette::Highlight)),
                      TextContrast::minimumRatio)
                << where;
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                const QColor window = palette.color(group, QPalette::Window);
                const QColor secondary = palette.color(group, QPalette::PlaceholderText);
                EXPECT_GE(TextContrast::ratio(secondary, window), TextContrast::minimumRatio) << where;
                EXPECT_GE(TextContrast::ratio(secondary, TextContrast::over(panel, window)),
                          TextContrast::minimumRatio)
                    << where;
                // Raising the contrast far enough would turn the secondary text into the main text
                // colour; it has to stop short of that.
                EXPECT_NE(secondary, palette.color(group, QPalette::WindowText))
                    << where << " still secondary";
            }
        }
        // For review: a title over an explanation, on the window and on a faint panel.
        QWidget sample;
        sample.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&sample);
        for (const bool onPanel : {false, true}) {
            auto* frame = new QFrame;
            // The style sheet selects by this name, so its background stays on the frame; a rule
            // without a selector would reach the labels inside as well.
            frame->setObjectName(QStringLiteral("samplePanel"));
            if (onPanel)
                frame->setStyleSheet(QStringLiteral("#samplePanel { background: rgba(128, 128, 128, 20); }"));
            auto* lines = new QVBoxLayout(frame);
            lines->addWidget(new QLabel(QStringLiteral("Library")));
            auto* explanation =
                new QLabel(QStringLiteral("Zorvane keeps backups of your library in the Backups folder."));
            explanation->setForegroundRole(QPalette::PlaceholderText);
            lines->addWidget(explanation);
            column->addWidget(frame);
        }
        sample.show();
        drainEvents();
        saveScreenshot(sample,
                       dark ? QStringLiteral("secondary-text-dark") : QStringLiteral("secondary-text-light"));
    }
}
