#include "library/LibraryBackupManager.h"

#include "library/LibraryJsonFile.h"
#include "library/RecordFingerprint.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <future>
#include <utility>

namespace LibraryBackupManager {

namespace {

// Constant-initialised, so the functions are safe to call before main().
constexpr QLatin1String kStampFormat("yyyy-MM-dd_HH-mm-ss");
constexpr qsizetype kStampLength = 19;
constexpr QLatin1String kSnapshotPrefix("Library-");
constexpr QLatin1String kCorruptPrefix("Corrupt-Library-");
constexpr QLatin1String kExtension(".json");

// Local time in the C locale, so the digits and separators never depend on the user's locale.
QString stamp(const QDateTime& now)
{
    return QLocale::c().toString(now.toLocalTime(), QString(kStampFormat));
}

std::optional<QDateTime> parseStamp(const QString& text)
{
    const QDateTime date = QLocale::c().toDateTime(text, QString(kStampFormat));
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

// The earliest date the program knows, for snapshots that carry no date at all.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

// "<prefix><stamp>.json", or "<prefix><stamp>-N.json" with the first free N.
QString freeName(const QString& folder, QLatin1String prefix, const QDateTime& now, FileSystem& files)
{
    const QString base = QDir(folder).filePath(prefix + stamp(now));
    QString candidate = base + kExtension;
    for (int n = 1; files.exists(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n) + kExtension;
    return candidate;
}

// Number of games in library bytes that decode to at least one game.
std::optional<qint64> usableCount(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    const auto games = gamesFromJsonData(bytes);
    if (!games || games->isEmpty())
        return std::nullopt;
    return games->size();
}

// Whether a write now may add a snapshot: the first of a session always may, later ones once
// the newest snapshot is old enough.
bool snapshotDue(const QList<Backup>& existing, const QDateTime& now, const LibraryBackupPolicy& policy,
                 bool firstWriteOfSession)
{
    return existing.isEmpty() || firstWriteOfSession ||
           secondsBetween(existing.first().date, now) >= policy.minimumSnapshotInterval;
}

// Copies the current library file into the backups folder unless the newest snapshot
// is recent enough (later writes of a session) or already holds the same bytes. Returns the
// snapshot that holds `current` afterwards, new or not; nothing when none does.
std::optional<QString> takeSnapshot(const QByteArray& current, const QString& backupsDirectory,
                                    const QDateTime& now, const LibraryBackupPolicy& policy,
                                    bool firstWriteOfSession, FileSystem& files)
{
    const QList<Backup> existing = backups(backupsDirectory, files);
    if (!snapshotDue(existing, now, policy, firstWriteOfSession))
        return std::nullopt;
    if (!existing.isEmpty()) {
        // A snapshot of another length holds other bytes: it is not read.
        const Backup& newest = existing.first();
        const FileResult<FileSystem::Info> info = files.info(newest.path, FileSystem::Links::follow);
        if (!info.ok() || info->size == current.size()) {
            const FileResult<QByteArray> newestBytes = files.readAll(newest.path);
            if (newestBytes.ok() && *newestBytes == current)
                return newest.path;
        }
    }
    if (!files.createFolder(backupsDirectory).ok())
        return std::nullopt;
    const QString snapshot = freeName(backupsDirectory, kSnapshotPrefix, now, files);
    if (!files.writeAtomically(snapshot, current).ok())
        return std::nullopt;
    return snapshot;
}

// The snapshot of a library file known to hold games, taken without reading it: a second name
// for the file (a hard link), which keeps its bytes once the new file is renamed over the
// library. Nothing when the file system has no hard links or the file is not the `known` one
// any more; nothing is left behind then.
std::optional<QString> linkSnapshot(const QString& libraryPath, const LibraryFileIdentity& known,
                                    const QString& backupsDirectory, const QDateTime& now, FileSystem& files)
{
    if (!files.createFolder(backupsDirectory).ok())
        return std::nullopt;
    const QString snapshot = freeName(backupsDirectory, kSnapshotPrefix, now, files);
    if (!files.linkAsBackup(libraryPath, snapshot).ok())
        return std::nullopt;
    // A library path that is a symbolic link gives a second name for the link, not for the file.
    // A hard link changes the file's status time, nothing else.
    const FileResult<FileSystem::Info> itself = files.info(snapshot, FileSystem::Links::noFollow);
    const auto linked = LibraryFileIdentity::of(snapshot);
    if (!itself.ok() || itself->type != FileSystem::Info::Type::file || !linked ||
        linked->device != known.device || linked->inode != known.inode || linked->size != known.size ||
        linked->modifiedSeconds != known.modifiedSeconds ||
        linked->modifiedNanoseconds != known.modifiedNanoseconds) {
        files.removeFile(snapshot);
        return std::nullopt;
    }
    files.syncFolder(backupsDirectory);
    return snapshot;
}

// Rotation, told the bytes of a library already known to hold games so that a snapshot
// with those bytes needs no second decode, and a snapshot known to hold games (`usable`) that
// needs no read at all.
void rotateKnowing(const QString& backupsDirectory, const QDateTime& now, const LibraryBackupPolicy& policy,
                   const QByteArray* knownUsable, const std::optional<QString>& usable, FileSystem& files)
{
    const QList<Backup> list = backups(backupsDirectory, files);
    if (list.size() <= policy.keepNewest)
        return;

    QSet<QString> keep;
    for (qsizetype i = 0; i < std::max<qint64>(policy.keepNewest, 0); ++i)
        keep.insert(list.at(i).path);

    // The newest snapshot of each calendar day in the window; the list is newest first.
    const double window = (static_cast<double>(policy.dailyDays) + 1.0) * 86400.0;
    QSet<QDate> seenDays;
    for (const Backup& backup : list) {
        const QDate day = backup.date.toLocalTime().date();
        const QDateTime startOfDay = day.startOfDay();
        if (!startOfDay.isValid())
            continue;
        if (secondsBetween(startOfDay, now) <= window && !seenDays.contains(day)) {
            seenDays.insert(day);
            keep.insert(backup.path);
        }
    }

    // With nothing to delete, the newest usable snapshot cannot change the result, and
    // finding it would mean decoding a whole library.
    if (keep.size() == list.size())
        return;

    for (const Backup& backup : list) {
        if (backup.path == usable) {
            keep.insert(backup.path);
            break;
        }
        const FileResult<QByteArray> bytes = files.readAll(backup.path);
        if (bytes.ok() && ((knownUsable && *bytes == *knownUsable) || usableCount(*bytes))) {
            keep.insert(backup.path);
            break;
        }
    }

    for (const Backup& backup : list)
        if (!keep.contains(backup.path))
            files.removeFile(backup.path);
}

} // namespace

QString defaultLibraryPath()
{
    return AppPaths::documentsFolder() + QStringLiteral("/Library.json");
}

QString backupsDirectoryFor(const QString& libraryPath)
{
    return QFileInfo(libraryPath).absoluteDir().filePath(QStringLiteral("Backups"));
}

namespace {

// The file the previous write left, unchanged since, holding games: when its length differs
// from the new text's (`encodedSize`), nothing needs its bytes. A snapshot, when due, is a second
// name for it.
struct UnreadFile {
    bool holdsGames = false;
    std::optional<QString> snapshot; // known to hold games
};

UnreadFile unreadKnownFile(const QList<Game>& games, qsizetype encodedSize, const QString& libraryPath,
                           const QString& backupsDirectory, const QDateTime& now,
                           const LibraryBackupPolicy& policy, bool firstWriteOfSession, FileSystem& files,
                           const std::optional<KnownFile>* known)
{
    UnreadFile unread;
    const bool unchanged = known && *known && (*known)->path == libraryPath && (*known)->count > 0 &&
                           (*known)->identity.size != encodedSize &&
                           LibraryFileIdentity::of(libraryPath) == std::optional((*known)->identity);
    if (!unchanged)
        return unread;
    const QList<Backup> existing = backups(backupsDirectory, files);
    if (!snapshotDue(existing, now, policy, firstWriteOfSession)) {
        unread.holdsGames = true;
    } else if (!games.isEmpty()) {
        // A newest snapshot of the same length may hold the same bytes: that is for the read
        // below to tell.
        const std::optional<FileResult<FileSystem::Info>> newest =
            existing.isEmpty() ? std::nullopt
                               : std::optional(files.info(existing.first().path, FileSystem::Links::follow));
        if (!newest || (newest->ok() && (*newest)->size != (*known)->identity.size)) {
            unread.snapshot = linkSnapshot(libraryPath, (*known)->identity, backupsDirectory, now, files);
            unread.holdsGames = unread.snapshot.has_value();
        }
    }
    return unread;
}

// The games in `bytes`, read from the file at `libraryPath`; none when they do not decode. The
// file the previous write left, unchanged since (its identity after the read is the remembered
// one): its count is known without a decode.
std::optional<qint64> countOnDisk(const QByteArray& bytes, const QString& libraryPath,
                                  const std::optional<KnownFile>* known)
{
    if (known && *known && (*known)->path == libraryPath &&
        LibraryFileIdentity::of(libraryPath) == std::optional((*known)->identity))
        return (*known)->count;
    if (const auto onDisk = bytes.isEmpty() ? std::nullopt : gamesFromJsonData(bytes))
        return onDisk->size();
    return std::nullopt;
}

// One call of `write`: what it writes, where, and what it knows of the file there.
struct WriteCall {
    const QList<Game>& games;
    const QString& libraryPath;
    const QString& backupsDirectory;
    const QDateTime& now;
    const LibraryBackupPolicy& policy;
    bool firstWriteOfSession;
    FileSystem& files;
    std::optional<KnownFile>* known;
    // The games' prints, for the layout of the file this write leaves (which takes them); none
    // when not made.
    std::optional<std::vector<RecordFingerprint>>& prints;
};

// Where the folder is there already, the new text goes to disk while it is being written; it is
// put in place only once the checks let it, and dropped otherwise.
std::unique_ptr<FileSystem::AtomicWrite> beginStreamedWrite(const QString& folder, const WriteCall& call)
{
    if (const FileResult<FileSystem::Info> there = call.files.info(folder, FileSystem::Links::follow);
        there.ok() && there->type == FileSystem::Info::Type::folder)
        return call.files.beginAtomicWrite(call.libraryPath);
    return nullptr;
}

// Remembers the file this write leaves, holding `encoded`, for the next one.
void remember(const WriteCall& call, qint64 count, const LibraryJsonText& encoded)
{
    if (!call.known)
        return;
    const auto identity = LibraryFileIdentity::of(call.libraryPath);
    if (!identity) {
        call.known->reset();
        return;
    }
    std::shared_ptr<const LibraryFileLayout> layout;
    if (call.prints) {
        if (auto made =
                LibraryFileLayout::of(call.libraryPath, *identity, *call.prints, encoded.elementSizes()))
            layout = std::make_shared<const LibraryFileLayout>(std::move(*made));
    }
    *call.known = KnownFile{call.libraryPath, *identity, count, std::move(layout)};
}

// Where the file the previous write left holds the texts of games of this list unchanged, when it
// is still that file.
std::optional<LibraryJsonFile::EarlierText> earlierText(const WriteCall& call)
{
    if (!call.prints || !call.known || !*call.known || !(*call.known)->layout)
        return std::nullopt;
    const LibraryFileLayout& layout = *(*call.known)->layout;
    if (!layout.describes(call.libraryPath, LibraryFileIdentity::of(call.libraryPath)))
        return std::nullopt;
    return LibraryJsonFile::EarlierText{
        layout.rangesOf(*call.prints),
        [&files = call.files, &path = call.libraryPath](qint64 offset, qint64 size, char* into) {
            return files.readRangeInto(path, offset, size, into).value_or(-1);
        }};
}

// What the file on disk means for the write: an outcome that ends it, or, in `current`, its
// bytes when it holds at least one game: it must not be replaced by an empty list, and it is what
// a snapshot copies.
struct OnDisk {
    std::optional<LibraryWriteOutcome> outcome;
    std::optional<QByteArray> current;
};

OnDisk readOnDisk(const WriteCall& call, const LibraryJsonText& encoded,
                  const FileSystem::AtomicWrite* streamed)
{
    if (!call.files.exists(call.libraryPath))
        return {};
    FileResult<QByteArray> read = call.files.readAll(call.libraryPath);
    if (!read.ok())
        return {LibraryWriteOutcome::unreadable(read.error().description()), std::nullopt};
    QByteArray bytes = std::move(read).value();
    // A save that changes nothing (the one after every load): the snapshot rules still
    // apply, but the file is neither decoded nor rewritten. A streamed text is told by the bytes
    // it left in the new file.
    if (!bytes.isEmpty() &&
        (streamed ? bytes.size() == encoded.size() && streamed->holds(bytes) : encoded.holds(bytes))) {
        if (!call.games.isEmpty()) {
            const auto taken = takeSnapshot(bytes, call.backupsDirectory, call.now, call.policy,
                                            call.firstWriteOfSession, call.files);
            rotateKnowing(call.backupsDirectory, call.now, call.policy, &bytes, taken, call.files);
        }
        remember(call, call.games.size(), encoded);
        return {LibraryWriteOutcome::alreadyOnDisk(call.games.size()), std::nullopt};
    }
    const std::optional<qint64> onDiskCount = countOnDisk(bytes, call.libraryPath, call.known);
    if (!onDiskCount) {
        if (!preserveCorruptFile(call.libraryPath, call.backupsDirectory, call.now, call.files))
            return {LibraryWriteOutcome::corruptNotPreserved(), std::nullopt};
    } else if (*onDiskCount > 0) {
        return {std::nullopt, std::move(bytes)};
    }
    return {};
}

// The refusal of a text that must not replace the file: an empty list over games, or a text that
// does not read back as a list of as many records (each part went through a validating pass that
// only counts, as soon as it was written).
std::optional<LibraryWriteOutcome> refusal(const WriteCall& call, const LibraryJsonText& encoded,
                                           bool replacesGames)
{
    if (call.games.isEmpty() && replacesGames)
        return LibraryWriteOutcome::refusedEmptyOverwrite();
    const auto readBack = encoded.readBack();
    if (!readBack)
        return LibraryWriteOutcome::cannotEncode(QStringLiteral("the encoded library is not a JSON array"));
    if (*readBack != call.games.size())
        return LibraryWriteOutcome::decodedCountMismatch(*readBack, call.games.size());
    return std::nullopt;
}

// Puts the new text in place, then rotates the snapshots. `snapshot`: the one of the file this
// write replaces, when taken; with `holdsGamesUnread`, a second name for that file.
LibraryWriteOutcome putInPlace(const WriteCall& call, FileSystem::AtomicWrite* streamed,
                               const LibraryJsonText& encoded, const std::optional<QByteArray>& current,
                               bool holdsGamesUnread, const std::optional<QString>& snapshot)
{
    if (call.known)
        call.known->reset();
    if (const FileResult<> written =
            streamed ? streamed->commit()
                     : call.files.writePiecesAtomically(call.libraryPath, encoded.pieces());
        !written.ok()) {
        // A snapshot that is a second name for the file still in place would follow any change
        // made to it there.
        if (holdsGamesUnread && snapshot)
            call.files.removeFile(*snapshot);
        return LibraryWriteOutcome::cannotWrite(written.error().description());
    }
    remember(call, call.games.size(), encoded);
    rotateKnowing(call.backupsDirectory, call.now, call.policy, current ? &*current : nullptr, snapshot,
                  call.files);
    return LibraryWriteOutcome::written(call.games.size());
}

// The text of the list, sent to `streamed` as it is written when there is one. Where the file the
// previous write left is still there, the games it holds unchanged are taken from it; when that
// fails, or the file changed meanwhile, the list is written anew.
std::optional<LibraryJsonText> encode(const WriteCall& call,
                                      std::unique_ptr<FileSystem::AtomicWrite>& streamed,
                                      const QString& folder, QString* error)
{
    const auto sink = [&streamed] {
        return streamed ? LibraryJsonFile::PieceSink(
                              [&streamed](QByteArrayView piece) { streamed->append(piece); })
                        : LibraryJsonFile::PieceSink();
    };
    if (const auto earlier = earlierText(call)) {
        auto spliced = LibraryJsonFile::encodeCheckedReadBack(call.games, error, sink(), &*earlier);
        if (spliced &&
            (*call.known)->layout->describes(call.libraryPath, LibraryFileIdentity::of(call.libraryPath)))
            return spliced;
        streamed = beginStreamedWrite(folder, call);
    }
    return LibraryJsonFile::encodeCheckedReadBack(call.games, error, sink());
}

} // namespace

LibraryWriteOutcome write(const QList<Game>& games, const QString& libraryPath,
                          const QString& backupsDirectory, const QDateTime& now,
                          const LibraryBackupPolicy& policy, bool firstWriteOfSession, FileSystem& files,
                          std::optional<KnownFile>* known,
                          std::optional<std::vector<RecordFingerprint>> prints)
{
    // The prints tell which texts the previous file holds already; without its layout they serve
    // only the layout of the file this write leaves, and are taken while the list is encoded.
    std::future<std::optional<std::vector<RecordFingerprint>>> printing;
    if (!prints && known && *known && (*known)->layout)
        prints = fingerprints(games);
    else if (!prints)
        printing = std::async(std::launch::async, [&games] { return fingerprints(games); });
    const WriteCall call{games, libraryPath, backupsDirectory, now, policy, firstWriteOfSession, files,
                         known, prints};
    const QString folder = QFileInfo(libraryPath).absolutePath();
    std::unique_ptr<FileSystem::AtomicWrite> streamed = beginStreamedWrite(folder, call);
    QString error;
    const auto encoded = encode(call, streamed, folder, &error);
    if (printing.valid())
        prints = printing.get();
    if (!encoded)
        return LibraryWriteOutcome::cannotEncode(error);

    // `snapshot`: known to hold games, the one of the file this write replaces, when taken.
    auto [holdsGamesUnread, snapshot] = unreadKnownFile(games, encoded->size(), libraryPath, backupsDirectory,
                                                        now, policy, firstWriteOfSession, files, known);
    const OnDisk onDisk = holdsGamesUnread ? OnDisk{} : readOnDisk(call, *encoded, streamed.get());
    if (onDisk.outcome)
        return *onDisk.outcome;
    if (const auto refused = refusal(call, *encoded, onDisk.current || holdsGamesUnread))
        return *refused;

    if (const FileResult<> made = files.createFolder(folder); !made.ok())
        return LibraryWriteOutcome::cannotCreateFolder(folder, made.error().description());

    if (onDisk.current)
        snapshot = takeSnapshot(*onDisk.current, backupsDirectory, now, policy, firstWriteOfSession, files);
    return putInPlace(call, streamed.get(), *encoded, onDisk.current, holdsGamesUnread, snapshot);
}

QList<Backup> backups(const QString& backupsDirectory, FileSystem& files)
{
    QList<Backup> found;
    QStringList names = files.list(backupsDirectory).value_or(QStringList());
    // Name order, so that snapshots of one date always come in the same order.
    names.sort();
    for (const QString& name : std::as_const(names)) {
        if (!name.startsWith(kSnapshotPrefix) || !name.endsWith(kExtension))
            continue;
        const QString path = QDir(backupsDirectory).filePath(name);
        const QString stampText = name.chopped(kExtension.size()).mid(kSnapshotPrefix.size(), kStampLength);
        std::optional<QDateTime> date = parseStamp(stampText);
        if (!date) {
            const FileResult<FileSystem::Info> info = files.info(path, FileSystem::Links::follow);
            date = info.ok() && info->modified.isValid() ? info->modified : distantPast();
        }
        found.append({path, *date});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Backup& a, const Backup& b) { return a.date > b.date; });
    return found;
}

void rotate(const QString& backupsDirectory, const QDateTime& now, const LibraryBackupPolicy& policy,
            FileSystem& files)
{
    rotateKnowing(backupsDirectory, now, policy, nullptr, std::nullopt, files);
}

std::optional<QString> preserveCorruptFile(const QString& path, const QString& backupsDirectory,
                                           const QDateTime& now, FileSystem& files)
{
    if (!files.createFolder(backupsDirectory).ok())
        return std::nullopt;
    const QString target = freeName(backupsDirectory, kCorruptPrefix, now, files);
    if (!files.moveNoReplace(path, target).ok())
        return std::nullopt;
    return target;
}

std::optional<RestoredBackup> restoreNewestValidBackup(const QString& libraryPath,
                                                       const QString& backupsDirectory, FileSystem& files,
                                                       const BeforeRestore& beforeRestore)
{
    const QString folder = QFileInfo(libraryPath).absolutePath();
    for (const Backup& backup : backups(backupsDirectory, files)) {
        const FileResult<QByteArray> bytes = files.readAll(backup.path);
        if (!bytes.ok())
            continue;
        const auto count = usableCount(*bytes);
        if (!count || !files.createFolder(folder).ok())
            continue;
        if (beforeRestore)
            beforeRestore();
        if (!files.writeAtomically(libraryPath, *bytes).ok())
            continue;
        return RestoredBackup{backup.path, *count};
    }
    return std::nullopt;
}

LibraryRecoveryResult checkAndRecover(const QString& libraryPath, const QString& backupsDirectory,
                                      const QDateTime& now, FileSystem& files,
                                      const BeforeRestore& beforeRestore)
{
    std::optional<QString> corruptCopy;
    if (files.exists(libraryPath)) {
        const FileResult<QByteArray> bytes = files.readAll(libraryPath);
        if (!bytes.ok())
            return LibraryRecoveryResult::unreadable(bytes.error().description());
        if (!bytes->isEmpty()) {
            if (auto games = gamesFromJsonData(*bytes))
                return LibraryRecoveryResult::healthyFile(
                    LibraryRecoveryResult::Contents{bytes->size(), *std::move(games)});
        }
        corruptCopy = preserveCorruptFile(libraryPath, backupsDirectory, now, files);
        if (const auto restored =
                restoreNewestValidBackup(libraryPath, backupsDirectory, files, beforeRestore))
            return LibraryRecoveryResult::recovered(restored->backup, corruptCopy, restored->count);
        return LibraryRecoveryResult::unrecoverable(corruptCopy);
    }
    if (const auto restored = restoreNewestValidBackup(libraryPath, backupsDirectory, files, beforeRestore))
        return LibraryRecoveryResult::recovered(restored->backup, std::nullopt, restored->count);
    return LibraryRecoveryResult::healthyFile();
}

} // namespace LibraryBackupManager
