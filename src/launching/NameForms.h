#pragma once

#include <QString>

// Letter-case and character-class forms shared by title aliases and overlay matching.
namespace NameForms {
// The first character (grapheme) upper-cased, the rest lower-cased.
QString capitalized(const QString& name);
// Only the letters, marks and digits of any script.
QString alphanumericsOnly(const QString& text);
} // namespace NameForms
