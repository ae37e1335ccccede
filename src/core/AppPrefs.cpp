#include "core/AppPrefs.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/JsonReader.h"
#include "platform/AppPaths.h"
#include "platform/SharedSavesFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QUuid>

#include <cmath>

namespace AppPrefs {
namespace {

QMutex& mutex()
{
    static QMutex m;
    return m;
}

QString& overridePath()
{
    static QString path;
    return path;
}

// A fresh QSettings per access keeps this usable from any thread; callers hold mutex().
QSettings open()
{
    return QSettings(settingsFile(), QSettings::IniFormat);
}

// True when `stored`, as read back from the file, is what writing `value` would store. The
// file keeps scalars as text, so a flag or a number reads back as its text.
bool storedAs(const QVariant& stored, const QVariant& value)
{
    if (stored == value)
        return true;
    const bool scalar = value.typeId() == QMetaType::Bool || value.typeId() == QMetaType::Int ||
                        value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::QString;
    return scalar && stored.typeId() == QMetaType::QString && stored.toString() == value.toString();
}

std::optional<QVariant> raw(const QString& key)
{
    QMutexLocker lock(&mutex());
    QSettings s(settingsFile(), QSettings::IniFormat);
    if (!s.contains(key))
        return std::nullopt;
    return s.value(key);
}

QStringList& machineIdFiles()
{
    static QStringList paths{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
    return paths;
}

// A digest of the machine's id (the id itself is not to be copied around), or none when the
// machine has no id file. Callers hold mutex().
std::optional<QString> machineFingerprint()
{
    for (const QString& path : machineIdFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray id = file.read(256).trimmed();
        if (id.isEmpty())
            continue;
        const QByteArray salted = QByteArray("zorvane-device:").append(id);
        return QString::fromLatin1(QCryptographicHash::hash(salted, QCryptographicHash::Sha256).toHex());
    }
    return std::nullopt;
}

// The id as found or made, until the settings file or the machine id files change. Callers
// hold mutex().
std::optional<QString>& knownDeviceID()
{
    static std::optional<QString> id;
    return id;
}

// Callers hold mutex().
void forgetDeviceIDOnChangeOf(const QString& key)
{
    if (key == deviceIdKey || key == deviceMachineKey)
        knownDeviceID().reset();
}

} // namespace

QString settingsFile()
{
    const QString& custom = overridePath();
    return custom.isEmpty() ? AppPaths::settingsFilePath() : custom;
}

void useSettingsFile(const QString& path)
{
    QMutexLocker lock(&mutex());
    overridePath() = path;
    knownDeviceID().reset();
}

QString appSupportDirectory()
{
    const QString path = AppPaths::appSupportPath();
    if (QFileInfo::exists(path))
        return path;
    if (QDir().mkpath(path))
        consoleLine(QStringLiteral("📁 Created Application Support folder: ") + path);
    else
        consoleLine(QStringLiteral("❌ Failed to create Application Support folder at ") + path +
                    QStringLiteral(": could not create the folder"));
    return path;
}

std::optional<QString> string(const QString& key)
{
    const auto v = raw(key);
    if (!v || !v->canConvert<QString>())
        return std::nullopt;
    if (v->typeId() == QMetaType::QStringList || v->typeId() == QMetaType::QVariantList)
        return std::nullopt;
    return v->toString();
}

bool boolean(const QString& key, bool defaultValue)
{
    const auto text = string(key);
    if (!text)
        return defaultValue;
    const QString t = text->trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no"))
        return false;
    return defaultValue;
}

qint64 integer(const QString& key, qint64 defaultValue)
{
    const auto text = string(key);
    if (!text)
        return defaultValue;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    return ok ? value : defaultValue;
}

double number(const QString& key, double defaultValue)
{
    const auto text = string(key);
    if (!text)
        return defaultValue;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : defaultValue;
}

bool contains(const QString& key)
{
    return raw(key).has_value();
}

void setValue(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&mutex());
    forgetDeviceIDOnChangeOf(key);
    QSettings s = open();
    // Writing the file syncs it to disk: a value already stored as it would be written is left.
    if (s.contains(key) && storedAs(s.value(key), value))
        return;
    s.setValue(key, value);
    s.sync();
}

void remove(const QString& key)
{
    QMutexLocker lock(&mutex());
    forgetDeviceIDOnChangeOf(key);
    QSettings s = open();
    s.remove(key);
    s.sync();
}

std::optional<QString> romRootPath()
{
    const auto stored = string(romRootKey);
    if (!stored)
        return std::nullopt;
    const QString trimmed = stored->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

void setRomRootPath(const std::optional<QString>& path)
{
    const std::optional<QString> newValue = path ? std::optional<QString>(path->trimmed()) : std::nullopt;
    const bool hasNew = newValue && !newValue->isEmpty();
    {
        QMutexLocker lock(&mutex());
        QSettings s = open();
        const bool hasStored = s.contains(romRootKey);
        if (hasStored && hasNew && s.value(romRootKey).toString() == *newValue)
            return;
        if (!hasStored && !hasNew)
            return;
        if (hasNew)
            s.setValue(romRootKey, *newValue);
        else
            s.remove(romRootKey);
        s.sync();
    }
    AppEventBus::postQueued(AppEvent::romRootDidChange);
}

std::optional<QString> sharedSavesPath()
{
    return string(SharedSavesFolder::preferenceKey);
}

void useMachineIdFiles(const QStringList& paths)
{
    QMutexLocker lock(&mutex());
    machineIdFiles() = paths;
    knownDeviceID().reset();
}

namespace {

// Callers hold mutex().
QString readDeviceID()
{
    QSettings s = open();
    const std::optional<QString> machine = machineFingerprint();
    if (s.contains(deviceIdKey)) {
        const QString id = s.value(deviceIdKey).toString();
        if (!machine)
            return id;
        const QString bound = s.value(deviceMachineKey).toString();
        if (bound == *machine)
            return id;
        if (bound.isEmpty()) {
            // An id from before the binding: it was made on this machine.
            s.setValue(deviceMachineKey, *machine);
            s.sync();
            return id;
        }
        // The preferences were copied from another machine: it keeps its id, this one needs its own.
    }
    const QString id = uuidText(QUuid::createUuid());
    s.setValue(deviceIdKey, id);
    if (machine)
        s.setValue(deviceMachineKey, *machine);
    s.sync();
    return id;
}

} // namespace

QString deviceID()
{
    QMutexLocker lock(&mutex());
    std::optional<QString>& known = knownDeviceID();
    if (!known)
        known = readDeviceID();
    return *known;
}

} // namespace AppPrefs
