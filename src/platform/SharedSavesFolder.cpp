#include "platform/SharedSavesFolder.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>

namespace SharedSavesFolder {
namespace {

std::optional<QString> configuredPath(const std::optional<QString>& value)
{
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(value->trimmed());
}

} // namespace

QString path(const std::optional<QString>& configured)
{
    return configuredPath(configured).value_or(AppPaths::appSupportPath() + QStringLiteral("/Zorvane Saves"));
}

bool isConfigured(const std::optional<QString>& configured)
{
    return configuredPath(configured).has_value();
}

std::optional<QString> prepare(const std::optional<QString>& value)
{
    if (const auto configured = configuredPath(value)) {
        // A relative path would land wherever the program happens to run: never write there.
        const QFileInfo info(*configured);
        if (info.isAbsolute() && info.isDir())
            return configured;
        return std::nullopt;
    }
    const QString folder = path(value);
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
