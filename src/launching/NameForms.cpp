/*
 * Reworks names by whole characters rather than by UTF-16 code units, so that characters outside
 * the basic plane are not cut in half.
 */
#include "launching/NameForms.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace NameForms {

QString capitalized(const QString& name)
{
    if (name.isEmpty())
        return name;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    // toNextBoundary gives -1 when it finds no boundary; one code unit is then taken as the first
    // character.
    const qsizetype first = end > 0 ? end : 1;
    // "STREET fighter" becomes "Street fighter": only the first character of the whole string is
    // raised, not that of each word.
    return name.left(first).toUpper() + name.mid(first).toLower();
}

QString alphanumericsOnly(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is one code point; a lone surrogate is neither letter, mark nor digit.
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t codePoint =
            pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const QChar::Category category = QChar::category(codePoint);
        const bool letter = category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
        const bool mark = category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing;
        const bool number = category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other;
        if (letter || mark || number)
            kept.append(text.constData() + i, pair ? 2 : 1);
        // Steps over the low surrogate that was handled together with its high one.
        if (pair)
            ++i;
    }
    return kept;
}

} // namespace NameForms
