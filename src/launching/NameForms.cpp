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
    const qsizetype first = end > 0 ? end : 1;
    return name.left(first).toUpper() + name.mid(first).toLower();
}

QString alphanumericsOnly(const QString& text)
{
    QString kept;
    for (const char32_t codePoint : text.toUcs4()) {
        const QChar::Category category = QChar::category(codePoint);
        const bool letter = category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
        const bool mark = category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing;
        const bool number = category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other;
        if (letter || mark || number)
            kept += QString::fromUcs4(&codePoint, 1);
    }
    return kept;
}

} // namespace NameForms
