#include "ui/ShownText.h"

#include "core/PlainText.h"

namespace ShownText {

QString of(const QString& text)
{
    if (text.size() <= maximumLength)
        return text;
    // The ellipsis comes on top of the limit, so 4097 units are possible.
    return PlainText::cut(text, maximumLength) + QChar(0x2026);
}

} // namespace ShownText
