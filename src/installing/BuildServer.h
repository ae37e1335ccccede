#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The libretro build server that RetroArch, the cores and the shader pack come from. Its address
// is a setting so that a mirror (or a test server) can stand in for it.
namespace BuildServer {

inline const QString baseUrlKey = QStringLiteral("libretro_buildbot_url");
inline const QString defaultBaseUrl = QStringLiteral("https://buildbot.libretro.com");

// The setting's base address joined with `path` (which starts with "/"); nullopt when that does not
// form an address the HTTP rules allow (https, or plain http only to this computer).
std::optional<QUrl> url(const QString& path);

// The build server's folder for this computer's processor (as QSysInfo names it) in the Linux paths
// of RetroArch and the cores; nullopt for a processor whose builds are not downloaded here.
std::optional<QString> linuxArchitecture(const QString& cpuArchitecture);

} // namespace BuildServer
