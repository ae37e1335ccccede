/*
 * Checks how a console tile picks the type for its name and breaks the name into lines. Both tests
 * run a table of names and widths through static functions of ConsoleLogoButton and measure the
 * results with QFontMetricsF, so no tile is built or drawn. The font comes first in each case,
 * because nameLines wraps for the font that nameFont returned.
 */
#include "ui/browser/ConsoleLogoButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>

#include <cmath>

namespace {

// Measures the name with only the point size replaced, so the weight and family stay those
// nameFont chose.
qreal advanceAt(const QString& name, const QFont& font, qreal size)
{
    QFont sized = font;
    sized.setPointSizeF(size);
    return QFontMetricsF(sized).horizontalAdvance(name);
}

} // namespace

// The name's type is the largest half-point size from 30 down to 15 at which the name fits,
// or 15 when none does; asking again gives the same type.
TEST(ConsoleLogoButtonTest, NameTypeIsTheLargestHalfPointSizeThatFits)
{
    struct Case {
        QString name;
        qreal width;
    };
    const QList<Case> cases = {
        {QStringLiteral("NES"), 196},
        {QStringLiteral("Famicom Disk System"), 196},
        {QStringLiteral("Neo Geo CD"), 150},
        {QStringLiteral("Super Nintendo Entertainment System"), 196},
        {QStringLiteral("Amiga CD32"), 0},
        {QStringLiteral("A much longer system name than any tile could ever hold"), 196},
    };
    const QFont base = QApplication::font();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " in " + std::to_string(c.width));
        const QFont font = ConsoleLogoButton::nameFont(c.name, base, c.width);
        const qreal size = font.pointSizeF();
        EXPECT_EQ(font.weight(), QFont::Black);
        EXPECT_GE(size, ConsoleLogoButton::namePointSize / 2);
        EXPECT_LE(size, ConsoleLogoButton::namePointSize);
        EXPECT_EQ(std::fmod(size, 0.5), 0.0);
        // At the smallest size, 15, the name may still be too wide, as with width 0, so the fit is
        // checked only above it.
        if (size > ConsoleLogoButton::namePointSize / 2) {
            EXPECT_LE(advanceAt(c.name, font, size), c.width);
        }
        // The next half step must be too wide, which proves the size is the largest that fits: a
        // result of 22 means 22.5 overflows. At 30 there is no larger step to try.
        if (size < ConsoleLogoButton::namePointSize) {
            EXPECT_GT(advanceAt(c.name, font, size + 0.5), c.width);
        }
        EXPECT_EQ(ConsoleLogoButton::nameFont(c.name, base, c.width), font);
    }
}

// A name too long for one line even at half size is wrapped at its blanks, never cut; one that
// fits stays on one line.
TEST(ConsoleLogoButtonTest, NamesAreDrawnOnLinesThatFit)
{
    const struct {
        QString name;
        qreal width;
        qsizetype lines;
    } cases[] = {
        {QStringLiteral("NES"), 196, 1},
        {QStringLiteral("Nintendo 64"), 196, 1},
        {QStringLiteral("Game Boy Advance"), 196, 2},
        {QStringLiteral("Famicom Disk System"), 196, 2},
        {QStringLiteral("Famicom Disk System"), 170, 2},
        {QStringLiteral("Super Nintendo Entertainment System"), 170, 3},
    };
    const QFont base = QApplication::font();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " in " + std::to_string(c.width));
        const QFont font = ConsoleLogoButton::nameFont(c.name, base, c.width);
        const QStringList lines = ConsoleLogoButton::nameLines(c.name, font, c.width);
        EXPECT_EQ(lines.size(), c.lines);
        // Joining with single blanks must give back the name, so no word was lost, split or moved.
        EXPECT_EQ(lines.join(QLatin1Char(' ')), c.name);
        for (const QString& line : lines)
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), c.width) << line.toStdString();
    }
}
