/*
 * Runs the library's start-up as a coroutine: cache check, load, overlay refresh, then a scan if
 * the check returned false. It ends early without a ROM root or games.
 */
#include "app/StartupSequence.h"

#include "core/AppPrefs.h"
#include "library/GameLibraryManager.h"

#include <QPointer>

namespace StartupSequence {

QCoro::Task<> run(GameLibraryManager& library)
{
    // The library may be destroyed during a suspension, so this guard is tested before each later
    // use.
    QPointer<GameLibraryManager> self(&library);
    QCoro::Task<bool> checking = library.loadValidCacheAsync();
    const bool foldersUnchanged = co_await std::move(checking);
    if (!self || !AppPrefs::romRootPath())
        co_return;
    QCoro::Task<> loading = self->loadUnifiedLibraryAsync();
    co_await std::move(loading);
    if (!self || self->games().isEmpty())
        co_return;
    GameLibraryManager::refreshOverlaysInBackground();
    if (!foldersUnchanged) {
        QCoro::Task<> scanning = self->scanROMsAsync();
        co_await std::move(scanning);
    }
}

} // namespace StartupSequence
