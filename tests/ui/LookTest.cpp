#include "ui/AccentTint.h"
#include "ui/Appearance.h"
#include "ui/Icons.h"
#include "ui/Preferences.h"
#include "ui/main/MainWindow.h"

#include "core/AppPrefs.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

class LookTest : public ::testing::Test {
  protected:
    void SetUp() override { AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("Zorvane.conf"))); }
    void TearDown() override
    {
        AppPrefs::useSettingsFile({});
        QApplication::setPalette(QPalette());
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(LookTest, TheStoredAccentTintsEveryWindowAndAnUnknownOneIsCyan)
{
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
    for (const bool dark : {true, false}) {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(236, 236, 236));
        window.setPalette(palette);
        EXPECT_EQ(window.isDarkMode(), dark);
    }
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(Appearance::isDark(QPalette(QColor(20, 20, 20))));
}

TEST(Icons, EveryBundledSymbolDrawsInItsTint)
{
    const QStringList names = QDir(QStringLiteral(":/Symbols")).entryList({QStringLiteral("*.svg")});
    ASSERT_FALSE(names.isEmpty());
    for (QString name : names) {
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
        EXPECT_GT(painted, 48 * 48 / 20) << name.toStdString();
        EXPECT_EQ(offTint, 0) << name.toStdString();
    }
    for (const char* name : {"house.fill", "xmark.circle.fill", "cup.and.saucer.fill", "gamecontroller.fill",
                             "flame.fill", "checkmark"})
        EXPECT_TRUE(Icons::exists(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(Icons::symbol(QStringLiteral("no.such.symbol")).isNull());
}
