#include "core/TextFolding.h"

#include <algorithm>

namespace {

bool isKeyCharacter(char16_t u)
{
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z');
}

} // namespace

QString TextFolding::foldedKey(const QString& text)
{
    // Text that is its own key (a system such as "snes") is shared instead of copied.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return isKeyCharacter(c.unicode()); }))
        return text;
    QString key;
    appendFoldedKey(key, text);
    return key;
}

void TextFolding::appendFoldedKey(QString& key, QStringView text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        // In ASCII only letters and digits are letters, marks or numbers, and the folding below
        // only lowers the capitals.
        const qsizetype start = key.size();
        key.resize(start + text.size());
        QChar* out = key.data() + start;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (isKeyCharacter(u))
                *out++ = c;
            else if (u >= u'A' && u <= u'Z')
                *out++ = QChar(u + (u'a' - u'A'));
        }
        key.truncate(out - key.constData());
        return;
    }
    // Compatibility decomposition folds width ("ＡＢＣ") and splits accents off their
    // letters, so dropping the non-spacing marks folds diacritics. Upper then lower
    // case folds the letters that expand ("ß" -> "ss"), which simple case folding keeps.
    const QString folded =
        text.toString().toLower().normalized(QString::NormalizationForm_KD).toUpper().toLower();
    key.reserve(key.size() + folded.size());
    const QChar* units = folded.constData();
    for (qsizetype i = 0, size = folded.size(); i < size; ++i) {
        char32_t code = units[i].unicode();
        if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        }
        // A lone surrogate is no letter, so it is dropped like any symbol.
        if (QChar::category(code) == QChar::Mark_NonSpacing ||
            !(QChar::isLetterOrNumber(code) || QChar::isMark(code)))
            continue;
        if (QChar::requiresSurrogates(code)) {
            key.append(QChar(QChar::highSurrogate(code)));
            key.append(QChar(QChar::lowSurrogate(code)));
        } else {
            key.append(QChar(static_cast<char16_t>(code)));
        }
    }
}

QString TextFolding::catalogKey(const QString& text)
{
    // A set name such as "mslug" is its own key: share the text instead of copying it.
    const bool normal =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return isKeyCharacter(c.unicode()); });
    if (normal)
        return text;
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        QString key(text.size(), Qt::Uninitialized);
        QChar* out = key.data();
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (isKeyCharacter(u))
                *out++ = c;
            else if (u >= u'A' && u <= u'Z')
                *out++ = QChar(u + (u'a' - u'A'));
        }
        key.truncate(out - key.constData());
        return key;
    }
    // Compatibility decomposition turns full-width forms into plain ones and splits accents off,
    // which are then dropped as non-spacing marks.
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    const QChar* units = decomposed.constData();
    for (qsizetype i = 0, size = decomposed.size(); i < size; ++i) {
        char32_t code = units[i].unicode();
        if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        }
        if (QChar::category(code) == QChar::Mark_NonSpacing)
            continue;
        if (QChar::isLetterOrNumber(code) || QChar::isMark(code)) {
            const char32_t folded = QChar::toCaseFolded(code);
            if (QChar::requiresSurrogates(folded)) {
                key.append(QChar(QChar::highSurrogate(folded)));
                key.append(QChar(QChar::lowSurrogate(folded)));
            } else {
                key.append(QChar(static_cast<char16_t>(folded)));
            }
        }
    }
    return key;
}
