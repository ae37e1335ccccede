#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// App-wide preferences (an INI settings file) and paths.
// Reads are type-tolerant: a value of the wrong form gives the caller's default.
namespace AppPrefs {
inline const QString romRootKey = QStringLiteral("roms_root_path");
inline const QString deviceIdKey = QStringLiteral("zorvane_device_id");
inline const QString deviceMachineKey = QStringLiteral("zorvane_device_machine");

// The application-support folder, created if missing. Safe from any thread.
QString appSupportDirectory();

// The stored ROM root, trimmed; nullopt when unset or blank.
std::optional<QString> romRootPath();
// Stores, replaces or removes the ROM root; a real change posts romRootDidChange (queued).
void setRomRootPath(const std::optional<QString>& path);

// The shared saves folder as configured ("shared_saves_path"); nullopt when unset.
std::optional<QString> sharedSavesPath();

// Per-installation identifier, created on first read and bound to the machine's id
// (/etc/machine-id, else /var/lib/dbus/machine-id): preferences copied to another machine give
// it an id of its own. Without a machine id the stored one stays. Read once and kept, until the
// settings file, the machine id files or the id's keys are changed through here.
QString deviceID();
// The machine-id files to try, in order (tests).
void useMachineIdFiles(const QStringList& paths);

// Generic typed access for the other subsystems' keys.
std::optional<QString> string(const QString& key);
bool boolean(const QString& key, bool defaultValue);
qint64 integer(const QString& key, qint64 defaultValue);
double number(const QString& key, double defaultValue);
bool contains(const QString& key);
void setValue(const QString& key, const QVariant& value);
void remove(const QString& key);

// Points the store at another file (tests); an empty path restores the default.
void useSettingsFile(const QString& path);
QString settingsFile();
} // namespace AppPrefs
