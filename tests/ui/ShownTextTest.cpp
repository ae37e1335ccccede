/*
 * Checks that an overlong text is cut to at most maximumLength UTF-16 units plus an ellipsis,
 * while one of that length or less comes back unchanged.
 */
#include "ui/ShownText.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

TEST(ShownText, AHugeTextIsCutToItsStartAndAShortOneStaysAsItIs)
{
    constexpr qsizetype limit = ShownText::maximumLength;
    const QString ellipsis(QChar(0x2026));
    const QString letters(limit, u'a');
    // An emoji (two UTF-16 units) whose second unit would be the first one cut off.
    const QString straddling = QString(limit - 1, u'b') + QStringLiteral("😀") + QStringLiteral("tail");
    // A cut must not leave half a pair: the last row keeps limit - 1 letters and drops the whole
    // emoji, one unit less than the other cut rows keep.
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"empty", QString(), QString()},
        {"short", QStringLiteral("Contra\nIII"), QStringLiteral("Contra\nIII")},
        {"exactly the limit", letters, letters},
        {"one unit over", letters + u'z', letters + ellipsis},
        {"megabytes", QString(10 * 1024 * 1024, u'c'), QString(limit, u'c') + ellipsis},
        {"a pair across the cut", straddling, QString(limit - 1, u'b') + ellipsis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShownText::of(c.text), c.shown);
    }
}
