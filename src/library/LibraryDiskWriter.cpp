#include "library/LibraryDiskWriter.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "library/LibraryBackupManager.h"
#include "library/PortableCopyWriter.h"
#include "library/RecordFingerprint.h"
#include "platform/LatestJobThread.h"

#include <future>
#include <mutex>
#include <utility>

namespace {

std::mutex& sessionLock()
{
    static std::mutex lock;
    return lock;
}
bool didWriteThisSession = false;
// The file the last write left or a load read, so the next write need not decode it again.
std::optional<LibraryBackupManager::KnownFile> lastWritten;

// The layout of the file the last write left, kept for the writes of a later start; stored on a
// thread of its own, so the write never waits for it.
LatestJobThread<std::shared_ptr<const LibraryFileLayout>>& layoutStore()
{
    static LatestJobThread<std::shared_ptr<const LibraryFileLayout>> store(
        [](std::shared_ptr<const LibraryFileLayout>& layout) {
            if (layout)
                layout->write(LibraryFileLayout::defaultPath());
        });
    return store;
}

// Whether the write that made it changed the library file, told once; a verdict never given
// is "no".
class ChangedVerdict {
  public:
    ChangedVerdict() = default;
    ChangedVerdict(const ChangedVerdict&) = delete;
    ChangedVerdict& operator=(const ChangedVerdict&) = delete;
    ~ChangedVerdict() { give(false); }

    std::shared_future<bool> future() { return m_promise.get_future().share(); }
    void give(bool changed)
    {
        if (std::exchange(m_given, true))
            return;
        m_promise.set_value(changed);
    }

  private:
    std::promise<bool> m_promise;
    bool m_given = false;
};

// The splice a write on this thread may know its list by: the list's games, their count, and how
// it was made.
struct KnownSplice {
    const Game* games = nullptr;
    qsizetype size = 0;
    const LibraryDiskWriter::SplicedFile* spliced = nullptr;
};
thread_local KnownSplice knownSplice;

// The prints of `games`, when it is the list of the splice known on this thread and `layout` is
// of the file it was made from: the kept games' prints are the layout's, only the inserted games
// are read.
std::optional<std::vector<RecordFingerprint>> splicedPrints(const QList<Game>& games,
                                                            const LibraryFileLayout& layout)
{
    const KnownSplice known = knownSplice;
    // A layout stored by an earlier start holds no status-change time: the file is matched as
    // the layout matches it.
    if (!known.spliced || known.games != games.constData() || known.size != games.size() ||
        !layout.describes(layout.libraryPath(), known.spliced->file) || layout.count() != known.spliced->size)
        return std::nullopt;
    QList<Game> inserted;
    for (const qsizetype place : known.spliced->at) {
        if (place < 0 || place >= games.size())
            return std::nullopt;
        inserted.append(games[place]);
    }
    const auto fresh = fingerprints(inserted);
    if (!fresh)
        return std::nullopt;
    auto prints = layout.printsAfterSplice(known.spliced->dropped, known.spliced->at, *fresh);
    if (!prints || qsizetype(prints->size()) != games.size())
        return std::nullopt;
    for (qsizetype i = 0; i < games.size(); ++i)
        if ((*prints)[std::size_t(i)].id != games[i].id)
            return std::nullopt;
    return prints;
}

// For a file read, not written, in this process: the layout an earlier start stored, while it
// describes this very file.
std::shared_ptr<const LibraryFileLayout> storedLayoutOf(const LibraryBackupManager::KnownFile& known)
{
    auto stored = LibraryFileLayout::read(LibraryFileLayout::defaultPath());
    if (!stored || !stored->describes(known.path, known.identity) || stored->count() != known.count)
        return nullptr;
    return std::make_shared<const LibraryFileLayout>(std::move(*stored));
}

} // namespace

namespace LibraryDiskWriter {

const LibraryBackupPolicy& backupPolicy()
{
    static const LibraryBackupPolicy policy{12, 14, 900};
    return policy;
}

SplicedWrite::SplicedWrite(const QList<Game>& games, const SplicedFile& spliced)
{
    knownSplice = {games.constData(), games.size(), &spliced};
}

SplicedWrite::~SplicedWrite()
{
    knownSplice = {};
}

void finishPortableCopy()
{
    PortableCopyWriter::shared().waitUntilIdle();
    layoutStore().waitUntilIdle();
}

void noteRead(const QString& libraryPath, const LibraryFileIdentity& identity, qint64 count)
{
    std::lock_guard lock(sessionLock());
    lastWritten = LibraryBackupManager::KnownFile{libraryPath, identity, count, nullptr};
}

void readStoredLayoutAhead()
{
    std::optional<LibraryBackupManager::KnownFile> known;
    {
        std::lock_guard lock(sessionLock());
        known = lastWritten;
    }
    if (!known || known->layout)
        return;
    std::shared_ptr<const LibraryFileLayout> layout = storedLayoutOf(*known);
    if (!layout)
        return;
    std::lock_guard lock(sessionLock());
    // Kept only while nothing was read or written since.
    if (lastWritten && !lastWritten->layout && lastWritten->path == known->path &&
        lastWritten->identity == known->identity && lastWritten->count == known->count)
        lastWritten->layout = std::move(layout);
}

void resetSessionForTesting()
{
    finishPortableCopy();
    std::lock_guard lock(sessionLock());
    didWriteThisSession = false;
    lastWritten.reset();
}

LibrarySaveOutcome write(const QList<Game>& games, const QString& libraryPath,
                         const QString& backupsDirectory, const QDateTime& now)
{
    bool firstWriteOfSession = false;
    std::optional<LibraryBackupManager::KnownFile> known;
    {
        std::lock_guard lock(sessionLock());
        firstWriteOfSession = !didWriteThisSession;
        known = lastWritten;
    }
    if (known && !known->layout)
        known->layout = storedLayoutOf(*known);
    const std::shared_ptr<const LibraryFileLayout> layoutBefore = known ? known->layout : nullptr;
    // The portable copy is made while the library is written, and put in place only once this
    // write has changed the library file. The copy shares the list: copying every game here would
    // hold the write up and double the list in memory. An edit made while the copy is made finds
    // the list shared and copies it side by side, as it does during any save. A write that can
    // take the unchanged games' text from the last file is short: it goes first, so that the
    // copy's encoding does not take the shared workers from it.
    const bool shortWrite = layoutBefore != nullptr;
    const std::optional<QString> root = AppPrefs::romRootPath();
    ChangedVerdict changed;
    if (root && !shortWrite)
        PortableCopyWriter::shared().submit(games, *root, changed.future());
    const LibraryWriteOutcome outcome = LibraryBackupManager::write(
        games, libraryPath, backupsDirectory, now, backupPolicy(), firstWriteOfSession,
        LocalFileSystem::shared(), &known, layoutBefore ? splicedPrints(games, *layoutBefore) : std::nullopt);
    {
        std::lock_guard lock(sessionLock());
        lastWritten = known;
    }
    // Stored again only when the write left a new one: a write that failed keeps the stored one.
    if (known && known->layout && known->layout != layoutBefore)
        layoutStore().submit(known->layout);
    switch (outcome.kind) {
    case LibraryWriteOutcome::Kind::written: {
        {
            std::lock_guard lock(sessionLock());
            didWriteThisSession = true;
        }
        if (outcome.unchanged)
            return {true, false};
        changed.give(true);
        if (root && shortWrite)
            PortableCopyWriter::shared().submit(games, *root, changed.future());
        consoleLine(
            QStringLiteral("💾 Unified library saved: %1 games @ %2").arg(games.size()).arg(libraryPath));
        return {true, false};
    }
    case LibraryWriteOutcome::Kind::failed:
        AppLog::general().error(QStringLiteral("Error saving unified library: ") + outcome.reason);
        return {};
    case LibraryWriteOutcome::Kind::refusedEmptyOverwrite:
        AppLog::general().errorEntry(QStringLiteral(
            "🚨 Salvataggio libreria saltato: una libreria vuota non può sostituirne una piena"));
        return {false, true};
    }
    return {};
}

} // namespace LibraryDiskWriter
