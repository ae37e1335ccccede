#include "ui/setup/RomFolderChoice.h"

#include "core/AppPrefs.h"
#include "library/GameLibraryManager.h"
#include "scanning/ROMScanner.h"
#include "ui/setup/RomRootNote.h"

#include <QPointer>

namespace RomFolderChoice {

QCoro::Task<std::optional<QString>> choose(const QObject& owner, ModalPrompts& prompts,
                                           std::function<void(bool)> counting)
{
    const QPointer<const QObject> alive(&owner);
    const RomRootNote before = RomRootNote::take();
    const ROMScanner::LibraryPathChoice choice = ROMScanner::chooseAndConfigureLibraryPath(prompts);
    if (!choice.success || !choice.path)
        co_return std::nullopt;
    if (counting)
        counting(true);
    QCoro::Task<ROMScanner::ROMCollection> collecting = ROMScanner::collectSystemROMURLs(*choice.path, false);
    const qsizetype count = (co_await std::move(collecting)).urls.size();
    if (!alive)
        co_return std::nullopt;
    if (counting)
        counting(false);
    if (count > 0 && !ROMScanner::confirmROMImport(count, prompts)) {
        // Declined: the folder the picker stored is not the library's root.
        before.restore();
        co_return std::nullopt;
    }
    co_return choice.path;
}

QCoro::Task<> change(const QObject& owner, GameLibraryManager& library, ModalPrompts& prompts)
{
    const QPointer<const QObject> alive(&owner);
    QCoro::Task<std::optional<QString>> choosing = choose(owner, prompts);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path || !alive)
        co_return;
    // The picker stored the path already, so this rarely announces a change; one that is
    // announced finds the scan below running and is dropped.
    AppPrefs::setRomRootPath(*path);
    QCoro::Task<> scanning = library.scanROMsAfterCurrentAsync();
    co_await std::move(scanning);
}

} // namespace RomFolderChoice
