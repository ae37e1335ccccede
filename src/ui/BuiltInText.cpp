/*
 * Looks a label up in the localization table and falls back to the caller's own text; the
 * formatting variant makes the same lookup first, so the arguments fill whichever text it
 * returned.
 */
#include "ui/BuiltInText.h"

#include "core/LocalizationManager.h"
#include "core/StringFormatter.h"

QString BuiltInText::text(const LocalizationManager& localization, const QString& key, const QString& builtIn)
{
    const auto entry = localization.localizedStrings().constFind(key);
    if (entry == localization.localizedStrings().cend() || *entry == key)
        return builtIn;
    return *entry;
}

QString BuiltInText::format(const LocalizationManager& localization, const QString& key,
                            const QString& builtIn, const QVariantList& arguments)
{
    return StringFormatter::format(text(localization, key, builtIn), arguments);
}
