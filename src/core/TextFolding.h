#pragma once

#include <QString>

namespace TextFolding {
// Lower case with case, accents and character width folded; letters, marks and digits
// only. Independent of the user's locale, so every machine makes the same key.
QString foldedKey(const QString& text);
} // namespace TextFolding
