#include "core/TextFolding.h"

#include <QList>

#include <algorithm>

QString TextFolding::foldedKey(const QString& text)
{
    // Compatibility decomposition folds width ("ＡＢＣ") and splits accents off their
    // letters, so dropping the non-spacing marks folds diacritics. Upper then lower
    // case folds the letters that expand ("ß" -> "ss"), which simple case folding keeps.
    const QString folded = text.toLower().normalized(QString::NormalizationForm_KD).toUpper().toLower();
    QList<char32_t> kept;
    for (const uint c : folded.toUcs4()) {
        if (QChar::category(c) != QChar::Mark_NonSpacing && (QChar::isLetterOrNumber(c) || QChar::isMark(c)))
            kept.append(c);
    }
    return QString::fromUcs4(kept.constData(), kept.size());
}

QString TextFolding::catalogKey(const QString& text)
{
    QString key;
    key.reserve(text.size());
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z'))
                key.append(c);
            else if (u >= u'A' && u <= u'Z')
                key.append(QChar(u + (u'a' - u'A')));
        }
        return key;
    }
    // Compatibility decomposition turns full-width forms into plain ones and splits accents off,
    // which are then dropped as non-spacing marks.
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_KD);
    for (const char32_t code : decomposed.toUcs4()) {
        if (QChar::category(code) == QChar::Mark_NonSpacing)
            continue;
        if (QChar::isLetterOrNumber(code) || QChar::isMark(code)) {
            const char32_t folded = QChar::toCaseFolded(code);
            key.append(QString::fromUcs4(&folded, 1));
        }
    }
    return key;
}
