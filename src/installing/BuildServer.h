#pragma once

#include "installing/Downloader.h"

#include <QString>
#include <QUrl>

#include <optional>

// The libretro build server that RetroArch, the cores and the shader pack come from. Its address
// is a setting so that a mirror (or a test server) can stand in for it.
namespace BuildServer {

inline const QString baseUrlKey = QStringLiteral("libretro_buildbot_url");
inline const QString defaultBaseUrl = QStringLiteral("https://buildbot.libretro.com");
// A mirror the build server may redirect downloads to (an address; only its host counts).
inline const QString mirrorUrlKey = QStringLiteral("libretro_buildbot_mirror_url");

// Largest downloads taken: far above any real archive of each kind.
inline constexpr qint64 maxRetroArchBytes = qint64(512) * 1024 * 1024;
inline constexpr qint64 maxCoreBytes = qint64(64) * 1024 * 1024;
inline constexpr qint64 maxShaderPackBytes = qint64(128) * 1024 * 1024;

// The setting's base address joined with `path` (which starts with "/"); nullopt when that does not
// form an address the HTTP rules allow (https, or plain http only to this computer).
std::optional<QUrl> url(const QString& path);

// Whether a download may go to `address` (a redirect target included): on the port of `base` and
// its host or a sub-domain of it, or the same for `mirror`; on this computer, only the same host.
bool isTrusted(const QUrl& address, const QUrl& base, const std::optional<QUrl>& mirror);

// A download from the build server as the settings name it: the cap, the speed floor, and only
// trusted hosts on every hop.
Downloader::Options downloadOptions(qint64 maxBytes);

// The build server's folder for this computer's processor (as QSysInfo names it) in the Linux paths
// of RetroArch and the cores; nullopt for a processor whose builds are not downloaded here.
std::optional<QString> linuxArchitecture(const QString& cpuArchitecture);

} // namespace BuildServer
