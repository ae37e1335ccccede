/*
 * Joins fixed suffixes to three roots: the user's generic configuration folder, the home folder
 * and the program's application-support folder. Only strings are built and the disk is not
 * consulted, so a returned path may not exist.
 */
#include "platform/RetroArchPaths.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace RetroArchPaths {
namespace {

// Debian's multiarch triplet of the architecture this program is built for.
#if defined(__aarch64__)
constexpr auto multiarch = "aarch64-linux-gnu";
#elif defined(__i386__)
constexpr auto multiarch = "i386-linux-gnu";
#else
constexpr auto multiarch = "x86_64-linux-gnu";
#endif

} // namespace

QString baseDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/retroarch");
}

QString settingsFile()
{
    return baseDir() + QStringLiteral("/retroarch.cfg");
}

QString configDir()
{
    return baseDir() + QStringLiteral("/config");
}

QString shadersDir()
{
    return baseDir() + QStringLiteral("/shaders");
}

QString coresDir()
{
    return baseDir() + QStringLiteral("/cores");
}

QString systemDir()
{
    return baseDir() + QStringLiteral("/system");
}

// Starts from the home folder rather than baseDir(), so a changed XDG_CONFIG_HOME does not move
// it.
QString flatpakSystemDir()
{
    return QDir::homePath() + QStringLiteral("/.var/app/org.libretro.RetroArch/config/retroarch/system");
}

// A build for x86-64 gives /usr/lib/x86_64-linux-gnu/libretro.
QString systemCoresDir()
{
    return QStringLiteral("/usr/lib/") + QLatin1String(multiarch) + QStringLiteral("/libretro");
}

QString installedAppDir()
{
    return AppPaths::appSupportPath() + QStringLiteral("/RetroArch");
}

// Follows installedAppDir(), so the two cannot drift apart.
QString installedExecutable()
{
    return installedAppDir() + QStringLiteral("/AppRun");
}

} // namespace RetroArchPaths
