/*
 * Passes reads and writes to AppPrefs and keeps no values of its own. The signal belongs to the
 * instance: a listener hears only changes made through the object it is connected to.
 */
#include "ui/Preferences.h"

#include "core/AppPrefs.h"

Preferences::Preferences(QObject* parent) : QObject(parent) {}

bool Preferences::boolean(const QString& key, bool defaultValue) const
{
    return AppPrefs::boolean(key, defaultValue);
}

std::optional<QString> Preferences::string(const QString& key) const
{
    return AppPrefs::string(key);
}

void Preferences::setValue(const QString& key, const QVariant& value)
{
    const std::optional<QString> before = AppPrefs::string(key);
    AppPrefs::setValue(key, value);
    // Compared as stored text, so writing an equal value again emits nothing.
    if (before != AppPrefs::string(key))
        emit changed(key);
}

void Preferences::remove(const QString& key)
{
    if (!AppPrefs::contains(key))
        return;
    AppPrefs::remove(key);
    emit changed(key);
}
