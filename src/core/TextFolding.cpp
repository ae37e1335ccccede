#include "core/TextFolding.h"

#include <QList>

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
