/*
 * Checks the fitting of message boxes: break points are put into long paths, and a box keeps a
 * bounded width with its texts fully visible. The first test compares strings alone; the second
 * shows real boxes and measures the labels inside them.
 */
#include "ui/AlertFit.h"

#include "support/EventLoop.h"
#include "support/QStringPrinter.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// The zero width space: it takes no room but lets a line break where it stands.
const QString zwsp(QChar(0x200B));

} // namespace

TEST(AlertFit, LongPathsBreakAfterTheirSlashesAndShortWordsStay)
{
    // A break point follows each slash inside a long path, also the leading one, but not a slash
    // that ends the word, as in "NES/ was". Short words with a slash, markup and white space come
    // back unchanged.
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("/home/anna/Giochi/Retro/SNES/Super Mario World (Europe).sfc"),
         QStringLiteral("/") + zwsp + "home/" + zwsp + "anna/" + zwsp + "Giochi/" + zwsp + "Retro/" + zwsp +
             "SNES/" + zwsp + "Super Mario World (Europe).sfc"},
        {QStringLiteral("Copy: /media/usb-disk/ROMs/NES/ was not found"),
         QStringLiteral("Copy: /") + zwsp + "media/" + zwsp + "usb-disk/" + zwsp + "ROMs/" + zwsp +
             "NES/ was not found"},
        {QStringLiteral("a short one/two and <b>markup</b> stay"),
         QStringLiteral("a short one/two and <b>markup</b> stay")},
        {QString(), QString()},
        {QStringLiteral("  spaces\n kept  "), QStringLiteral("  spaces\n kept  ")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AlertFit::breakablePaths(c.text), c.shown) << c.text.toStdString();
        // Text that already has its break points gains no more, so a box can be fitted again.
        EXPECT_EQ(AlertFit::breakablePaths(c.shown), c.shown) << "twice is once: " << c.text.toStdString();
    }
}

// A box with a short title and one with a long path: both at least the minimum width, the path
// wrapped inside the box, the title whole, the buttons plain text.
TEST(AlertFit, BoxesAreWideEnoughAndLongPathsWrapInsideThem)
{
    const QString path =
        QStringLiteral("/run/media/anna/Archivio-Giochi-Retro/Collezione/Nintendo/"
                       "Super Nintendo Entertainment System/Roms-Europa/Super Mario World.sfc");
    const struct {
        const char* name;
        QString title;
        QString text;
    } cases[] = {
        {"alert-short", QStringLiteral("Settings Saved"), QString()},
        {"alert-path", QStringLiteral("The ROM folder cannot be found"), path},
    };
    for (const auto& c : cases) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Zorvane"), c.title, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(c.text);
        AlertFit::fit(box);
        AlertFit::fit(box); // again after a change: still one width
        box.show();
        // The sizes are settled only once the box is on screen and its pending events have run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        drainEvents();
        EXPECT_GE(box.width(), AlertFit::minimumWidth) << c.name;
        EXPECT_LE(box.width(), AlertFit::minimumWidth + 200) << c.name << ": a long path does not widen it";
        // Qt's own object names for the two labels inside a QMessageBox.
        const auto* title = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        // The label is at least as wide as its text on one line, so the title is not cut.
        EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text())) << c.name;
        const auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        if (!c.text.isEmpty()) {
            EXPECT_LE(text->geometry().right(), box.width()) << c.name;
            // At its actual width the wrapped text needs this height; a lower label would hide its
            // last lines.
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << c.name << ": every line shows";
        }
        for (QAbstractButton* button : box.buttons())
            EXPECT_TRUE(button->icon().isNull()) << c.name;
        saveScreenshot(box, QString::fromLatin1(c.name));
    }
}
