#include "platform/SharedSavesFolder.h"

#include "core/AppPrefs.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>

namespace SharedSavesFolder {
namespace {

std::optional<QString> configuredPath()
{
    const auto value = AppPrefs::string(preferenceKey);
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(value->trimmed());
}

} // namespace

QString path()
{
    return configuredPath().value_or(AppPaths::appSupportPath() + QStringLiteral("/Zorvane Saves"));
}

bool isConfigured()
{
    return configuredPath().has_value();
}

std::optional<QString> prepare()
{
    if (const auto configured = configuredPath()) {
        // A relative path would land wherever the program happens to run: never write there.
        const QFileInfo info(*configured);
        if (info.isAbsolute() && info.isDir())
            return configured;
        return std::nullopt;
    }
    const QString folder = path();
    if (!QDir().mkpath(folder))
        return std::nullopt;
    return folder;
}

QString notAvailableMessage(const QString& folder)
{
    return QStringLiteral("The shared folder ") + folder +
           QStringLiteral(" is not available; connect it or choose another folder in the settings.");
}

} // namespace SharedSavesFolder
