/*
 * Shortens text and strips it for one-line output, cutting first so that a huge title is never
 * scanned whole.
 */
#include "core/PlainText.h"

namespace PlainText {

QString withoutControls(QString text)
{
    text.removeIf([](QChar c) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
        }
    });
    return text;
}

QString cut(const QString& text, qsizetype limit)
{
    QString kept = text.left(limit);
    // Cutting one emoji at limit 1 leaves only its high surrogate, which is dropped, so the result
    // is empty.
    if (kept.size() < text.size() && !kept.isEmpty() && kept.back().isHighSurrogate())
        kept.chop(1);
    return kept;
}

QString traced(const QString& text)
{
    const QString kept = withoutControls(cut(text, tracedLength));
    return text.size() > tracedLength ? kept + QChar(0x2026) : kept;
}

} // namespace PlainText
