#pragma once

#include <QString>
#include <QVariantList>

class LocalizationManager;

// Labels with a built-in text: the table's entry, or the built-in text when the table has no
// entry for the key or its entry is the key itself.
namespace BuiltInText {
QString text(const LocalizationManager& localization, const QString& key, const QString& builtIn);
QString format(const LocalizationManager& localization, const QString& key, const QString& builtIn,
               const QVariantList& arguments);
} // namespace BuiltInText
