/*
 * Checks that a text made ready for the trace loses its line ends and control characters and is
 * cut to a fixed length.
 */
#include "core/PlainText.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

TEST(PlainText, ATracedTextIsOneBoundedLine)
{
    // Takes two UTF-16 units, so after tracedLength - 1 letters the limit falls inside the pair
    // and both halves are dropped.
    const QString emoji = QStringLiteral("\U0001F47E");
    const QString full(PlainText::tracedLength, u'a');
    const struct {
        const char* name;
        QString text;
        QString traced;
    } cases[] = {
        {"a title", QStringLiteral("Super Mario Bros. 3"), QStringLiteral("Super Mario Bros. 3")},
        {"line ends and controls", QStringLiteral("Con\ntra\u2028 \x1b[31mIII\t"),
         QStringLiteral("Contra [31mIII")},
        {"as long as it may be", full, full},
        {"longer", full + QStringLiteral("b"), full + QChar(0x2026)},
        {"megabytes", QString(1 << 20, u'x'), QString(PlainText::tracedLength, u'x') + QChar(0x2026)},
        {"never half a pair", full.chopped(1) + emoji, full.chopped(1) + QChar(0x2026)},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlainText::traced(c.text), c.traced);
    }
}
