/*
 * Decides when the cache manifest on disk may be believed: it checks the file against the ROM
 * folders and replaces it after a rescan. A save drops the old file, gathers folder checksums
 * (started early by startFolderChecksums or built on the spot), has the new file written ahead and
 * parks it in m_pendingManifest. The store's libraryWritten signal then lets it through, and
 * m_committing tracks the step that puts it in place on the background pool. Code here that reads
 * or removes the file calls finishCommit first, so it does not cross a commit still under way.
 */
#include "library/CacheManifestService.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "library/LibraryStore.h"
#include "platform/ParallelPool.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

CacheManifestService::CacheManifestService(const LibraryEnvironment& env, LibraryStore& store,
                                           QThreadPool& background, QObject* parent)
    : QObject(parent), m_env(env), m_store(store), m_background(background)
{
    connect(&m_store, &LibraryStore::libraryWritten, this, &CacheManifestService::libraryWritten);
}

QCoro::Task<bool> CacheManifestService::loadValidCacheAsync()
{
    if (m_env.manifestPath.isEmpty())
        co_return false;
    finishCommit();
    const QString path = m_env.manifestPath;
    const std::optional<QString> root = AppPrefs::romRootPath();
    const FileSystem* fm = m_env.scanEnvironment.files;
    QFuture<bool> checking = QtConcurrent::run(
        &m_background, [path, root, fm] { return CacheManifest::isValid(path, root, *fm); });
    co_return co_await checking;
}

QCoro::Task<CacheManifest::Check>
CacheManifestService::checkForRescanAsync(std::shared_ptr<WalkedFiles> walked)
{
    if (m_env.manifestPath.isEmpty())
        co_return CacheManifest::Check{};
    finishCommit();
    const QString path = m_env.manifestPath;
    const std::optional<QString> root = AppPrefs::romRootPath();
    const FileSystem* fm = m_env.scanEnvironment.files;
    QFuture<CacheManifest::Check> checking =
        QtConcurrent::run(&m_background, [path, root, fm, walked = std::move(walked)] {
            CacheManifest::Check check = CacheManifest::checkKeepingWalks(path, root, *fm);
            if (walked)
                walked->offer(check.walked);
            return check;
        });
    co_return co_await checking;
}

QCoro::Task<> CacheManifestService::saveCacheManifestAsync(std::optional<QString> scannedRoot,
                                                           QList<ROMScanner::FolderEnumeration> walked)
{
    QCoro::Task<> saving = saveCacheManifestAsync(startFolderChecksums(scannedRoot, std::move(walked)));
    co_await std::move(saving);
}

std::optional<QFuture<LibraryCacheManifest>>
CacheManifestService::startFolderChecksums(std::optional<QString> scannedRoot,
                                           QList<ROMScanner::FolderEnumeration> walked)
{
    const std::optional<QString> root = AppPrefs::romRootPath();
    if (m_env.manifestPath.isEmpty() || !root)
        return std::nullopt;
    const FileSystem* fm = m_env.scanEnvironment.files;
    return QtConcurrent::run(&m_background, [root, scannedRoot, walked = std::move(walked), fm]() mutable {
        // The walk is freed as soon as the checksums are made.
        const QList<ROMScanner::FolderEnumeration> folders = std::move(walked);
        // The game count and time stay blank (0 and a null date) because the list may not be in
        // the store yet; saveCacheManifestAsync fills them in.
        return CacheManifest::build(*root, 0, QDateTime(), scannedRoot, folders, *fm);
    });
}

QCoro::Task<>
CacheManifestService::saveCacheManifestAsync(std::optional<QFuture<LibraryCacheManifest>> folderChecksums)
{
    const std::optional<QString> root = AppPrefs::romRootPath();
    if (m_env.manifestPath.isEmpty() || !root)
        co_return;
    QPointer<CacheManifestService> self(this);
    // The old manifest vouches for a list that is being replaced; the new one goes to disk
    // only once a write of this list (or a newer one) has succeeded.
    m_pendingManifest.reset();
    // Dropping the pending manifest does not stop a commit already running; without this wait its
    // rename could put a manifest back after the removal below.
    finishCommit();
    QFile::remove(m_env.manifestPath);
    // A write already under way may carry the previous list, so only the next one counts: with 7
    // writes started, write 8 is the first that can vouch for this manifest.
    const quint64 firstWrite = m_store.writesStarted() + 1;
    // Taken before the waits below, during which the store's list may change.
    const qint64 count = m_store.games().size();
    const QDateTime now = m_env.now();
    LibraryCacheManifest manifest;
    // Checksums started for another root (chosen meanwhile) are of no use.
    if (folderChecksums) {
        const QFuture<LibraryCacheManifest> computing = *folderChecksums;
        manifest = co_await computing;
        if (!self)
            co_return;
    }
    if (!folderChecksums || manifest.romRootPath != root->trimmed()) {
        const FileSystem* fm = m_env.scanEnvironment.files;
        QFuture<LibraryCacheManifest> building = QtConcurrent::run(
            &m_background, [root, fm] { return CacheManifest::build(*root, 0, QDateTime(), *fm); });
        manifest = co_await building;
        if (!self)
            co_return;
    }
    manifest.gameCount = count;
    manifest.timestamp = now;
    const QString path = m_env.manifestPath;
    QFuture<std::shared_ptr<CacheManifest::PreparedWrite>> preparing = QtConcurrent::run(
        [path, manifest] { return std::make_shared<CacheManifest::PreparedWrite>(path, manifest); });
    m_pendingManifest = PendingManifest{firstWrite, std::move(manifest), std::move(preparing)};
    // The write may have succeeded during the waits above, when no manifest was pending and its
    // signal had no effect. With firstWrite 8 and a last success of 9, the commit starts now.
    if (m_store.lastSuccessfulWrite() >= firstWrite)
        libraryWritten(m_store.lastSuccessfulWrite());
}

void CacheManifestService::libraryWritten(quint64 sequence)
{
    if (!m_pendingManifest || sequence < m_pendingManifest->firstWrite)
        return;
    // m_committing holds one commit, so the earlier one ends before it is replaced, and two
    // renames do not overlap.
    finishCommit();
    // Put in place on a worker: the rename and the folder's flush may wait for the disk. Written
    // ahead in the usual case, when only its rename is left; otherwise written there.
    m_committing = QtConcurrent::run(
        &m_background, [pending = std::move(*m_pendingManifest), path = m_env.manifestPath]() mutable {
            QString error;
            // A finished future may still hold no result, for example after an exception, so the
            // count is checked before result() is called.
            const bool written = pending.prepared.isFinished() && pending.prepared.resultCount() > 0
                                     ? pending.prepared.result()->commit(&error)
                                     : CacheManifest::write(path, pending.manifest, &error);
            if (!written) {
                AppLog::general().warning(QStringLiteral("Failed to save cache manifest: ") + error);
                return;
            }
            consoleLine(QStringLiteral("💾 Saved LibraryCache manifest at ") + path);
        });
    // Moving out of the optional's value leaves the optional engaged; without the reset the next
    // library write would commit an emptied manifest.
    m_pendingManifest.reset();
}

void CacheManifestService::finishCommit()
{
    ParallelPool::waitFor(m_background, m_committing);
}

void CacheManifestService::invalidateCache()
{
    // Dropped before the wait, so that a later library write finds nothing to put in place; the
    // wait then keeps a running commit from restoring the file after its removal.
    m_pendingManifest.reset();
    finishCommit();
    if (!m_env.manifestPath.isEmpty())
        CacheManifest::invalidate(m_env.manifestPath);
}
