#pragma once

#include <QList>
#include <QString>

#include <optional>

enum class SupportedLanguage { en, it, fr, es, de };

namespace Language {
const QList<SupportedLanguage>& allCases();
QString rawValue(SupportedLanguage language);
// The language's own name ("Deutsch").
QString displayName(SupportedLanguage language);
// The language's flag as emoji text (🇬🇧 for English).
QString flag(SupportedLanguage language);
// Exact match of the five codes.
std::optional<SupportedLanguage> fromRawValue(const QString& text);
// First two letters, lower-cased; anything unknown (or absent) is English.
SupportedLanguage resolve(const std::optional<QString>& text);
// Whether a count reads in the singular: 1 in English, Italian, Spanish and German; 0 and 1 in French.
bool takesSingular(SupportedLanguage language, qint64 count);
} // namespace Language
