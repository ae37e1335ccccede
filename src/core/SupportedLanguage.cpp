/*
 * Maps each supported language to its code, name and flag, and finds a language from text. The
 * code from rawValue() is the one spelling that both lookups compare with while walking
 * allCases(), so a new language needs its place there and a case in each switch. fromRawValue()
 * refuses unknown text, while resolve() falls back to English.
 */
#include "core/SupportedLanguage.h"

namespace Language {

const QList<SupportedLanguage>& allCases()
{
    static const QList<SupportedLanguage> cases{SupportedLanguage::en, SupportedLanguage::it,
                                                SupportedLanguage::fr, SupportedLanguage::es,
                                                SupportedLanguage::de};
    return cases;
}

QString rawValue(SupportedLanguage language)
{
    switch (language) {
    case SupportedLanguage::en:
        return QStringLiteral("en");
    case SupportedLanguage::it:
        return QStringLiteral("it");
    case SupportedLanguage::fr:
        return QStringLiteral("fr");
    case SupportedLanguage::es:
        return QStringLiteral("es");
    case SupportedLanguage::de:
        return QStringLiteral("de");
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return QStringLiteral("en");
}

QString flag(SupportedLanguage language)
{
    switch (language) {
    case SupportedLanguage::en:
        return QStringLiteral("🇬🇧");
    case SupportedLanguage::it:
        return QStringLiteral("🇮🇹");
    case SupportedLanguage::fr:
        return QStringLiteral("🇫🇷");
    case SupportedLanguage::es:
        return QStringLiteral("🇪🇸");
    case SupportedLanguage::de:
        return QStringLiteral("🇩🇪");
    }
    return {};
}

QString displayName(SupportedLanguage language)
{
    switch (language) {
    case SupportedLanguage::en:
        return QStringLiteral("English");
    case SupportedLanguage::it:
        return QStringLiteral("Italiano");
    case SupportedLanguage::fr:
        return QStringLiteral("Français");
    case SupportedLanguage::es:
        return QStringLiteral("Español");
    case SupportedLanguage::de:
        return QStringLiteral("Deutsch");
    }
    return QStringLiteral("English");
}

std::optional<SupportedLanguage> fromRawValue(const QString& text)
{
    for (SupportedLanguage language : allCases())
        if (rawValue(language) == text)
            return language;
    return std::nullopt;
}

SupportedLanguage resolve(const std::optional<QString>& text)
{
    if (!text)
        return SupportedLanguage::en;
    // "IT_it" gives "it" and so Italian; "pt-BR" gives "pt", which matches none and falls to
    // English.
    const QString prefix = text->left(2).toLower();
    // English is skipped because it is the fallback anyway.
    for (SupportedLanguage language : allCases())
        if (language != SupportedLanguage::en && rawValue(language) == prefix)
            return language;
    return SupportedLanguage::en;
}

bool takesSingular(SupportedLanguage language, qint64 count)
{
    // In French 0 is singular as well; a negative count is plural in all five languages.
    if (language == SupportedLanguage::fr)
        return count == 0 || count == 1;
    return count == 1;
}

} // namespace Language
