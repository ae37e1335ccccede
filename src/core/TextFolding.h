#pragma once

#include <QString>

namespace TextFolding {
// Lower case with case, accents and character width folded; letters, marks and digits
// only. Independent of the user's locale, so every machine makes the same key.
QString foldedKey(const QString& text);
// Appends `foldedKey(text)` to `key`; plain ASCII text is folded without a temporary.
void appendFoldedKey(QString& key, QStringView text);
// The metadata catalogue's lookup key: lower-case letters and digits with accents and
// width folded; ASCII text takes a fast path. Unlike foldedKey, "ß" stays one letter.
QString catalogKey(const QString& text);
} // namespace TextFolding
