/*
 * Drops what is cached for a ROM and then signals the install, in that order, so that a receiver
 * asking for the cover again does not get the remembered one.
 */
#include "media/MediaInstallNotifier.h"

#include "core/FileSystemActor.h"
#include "media/CoverResolver.h"

#include <chrono>

namespace {

constexpr std::chrono::milliseconds cacheClearDelay(300);

} // namespace

MediaInstallNotifier& MediaInstallNotifier::shared()
{
    static MediaInstallNotifier instance;
    return instance;
}

void MediaInstallNotifier::announce(const QString& romPath, const QString& installedPath)
{
    CoverResolver::invalidateCache(romPath);
    FileSystemActor::shared().clearCachesDebounced(cacheClearDelay);
    emit mediaInstalled(romPath, installedPath);
}
