/*
 * Computes SHA-1 digests for ROM files and for the members of zip ROMs, and runs that work for a
 * batch of games. A batch first selects the games that lack a digest, then hashes them on its own
 * thread pool through the functions of the given ScanHashing. Each result returns to the main
 * thread as a queued call, where the maps are filled, progress is reported and the next game is
 * started. The file and zip functions work on the calling thread and answer nullopt for input they
 * cannot hash completely.
 */
#include "scanning/SHA1Calculator.h"

#include "core/AppLog.h"
#include "platform/Sha1Digest.h"

#include <QCoreApplication>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SHA1Calculator {

namespace {

// Written straight to the scanner category at error level: these texts carry their own
// sign, so AppLogger::error's prefix would double it.
void logScannerError(const QString& text)
{
    // QMessageLogger does not consult the category's filter when used directly, so the level is
    // tested here first.
    const QLoggingCategory& category = AppLog::scanner().category();
    if (category.isCriticalEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical().noquote() << text;
}

void logTooLarge(const QString& path, qint64 size, qint64 limit)
{
    logScannerError(QStringLiteral("⚠️ SHA1: skipping ") + AppLog::privatePath(path) +
                    QStringLiteral(": expands to ") + QString::number(size) +
                    QStringLiteral(" bytes (limit ") + QString::number(limit) + QStringLiteral(")"));
}

void logTimedOut(const QString& path)
{
    logScannerError(QStringLiteral("⚠️ SHA1: extraction of ") + AppLog::privatePath(path) +
                    QStringLiteral(" timed out and was stopped"));
}

bool isRegularFile(const QByteArray& nativePath)
{
    // stat follows symbolic links, so a link to a regular file passes; a path that cannot be
    // examined does not.
    struct stat info {};
    return ::stat(nativePath.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Zips are read through their central directory, as unzip does.
ArchivePtr openZip(const QByteArray& nativePath)
{
    // Every failure gives a null pointer, and the half-opened reader is freed on the way out. The
    // last argument is the read block size, 1 MiB.
    ArchivePtr reader(archive_read_new(), &archive_read_free);
    if (!reader || archive_read_support_format_zip_seekable(reader.get()) != ARCHIVE_OK ||
        archive_read_open_filename(reader.get(), nativePath.constData(), 1 << 20) != ARCHIVE_OK)
        return ArchivePtr(nullptr, &archive_read_free);
    return reader;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    // Compares by subtraction so that the test itself cannot overflow; neither argument may be
    // negative. With a five below the maximum and b = 10, 10 > 5 holds and the result stays at the
    // maximum.
    return b > std::numeric_limits<qint64>::max() - a ? std::numeric_limits<qint64>::max() : a + b;
}

// What the archive says it expands to: the sum of its members' sizes (a link counts its
// target text). nullopt when the directory cannot be read.
std::optional<qint64> declaredExpandedSize(const QByteArray& nativePath)
{
    // Uses a reader of its own, since walking the headers uses it up; the extraction opens the zip
    // again.
    const ArchivePtr reader = openZip(nativePath);
    if (!reader)
        return std::nullopt;
    qint64 total = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return total;
        // A header with a mere warning is still usable; only statuses worse than that give up.
        if (status < ARCHIVE_WARN)
            return std::nullopt;
        // A missing size counts as zero, so the total may be too low; negative sizes are raised to
        // zero because saturatingAdd needs that.
        qint64 size = archive_entry_size_is_set(entry) ? std::max<qint64>(0, archive_entry_size(entry)) : 0;
        if (archive_entry_filetype(entry) == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            size = target ? qint64(std::strlen(target)) : size;
        }
        total = saturatingAdd(total, size);
    }
}

// The member's own name, not the folders it sits in, decides whether it is hidden.
bool hasHiddenName(archive_entry* entry)
{
    const char* raw = archive_entry_pathname(entry);
    if (!raw)
        raw = archive_entry_pathname_utf8(entry);
    if (!raw)
        return false;
    // "saves/.cache/" loses its final slash and yields ".cache", which is hidden;
    // ".saves/game.bin" yields "game.bin", which is not. Without a slash the index is -1, and the
    // whole name is tested.
    QByteArray name(raw);
    while (name.endsWith('/'))
        name.chop(1);
    const qsizetype slash = name.lastIndexOf('/');
    return name.mid(slash + 1).startsWith('.');
}

// What one game's hashing brought back. An unset field means that the digest was not needed or
// could not be made; finished() stores neither case.
struct GameHashes {
    QUuid id;
    std::optional<QString> single;
    std::optional<QStringList> archive;
};

bool isZip(const Game& game)
{
    return game.rom.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

bool lacksSingleDigest(const Game& game)
{
    // An empty digest counts as none, so such a game is selected again.
    return !game.romSHA1 || game.romSHA1->isEmpty();
}

// Only zip ROMs have member digests; asking every other game for them would select it forever.
bool lacksMemberDigests(const Game& game)
{
    return isZip(game) && (!game.romSHA1s || game.romSHA1s->isEmpty());
}

GameHashes hashGame(const Game& game, const ScanHashing& hashing)
{
    // The two digests are independent: a zip that already has its own digest but no member digests
    // gets only the latter.
    GameHashes hashes{game.id, std::nullopt, std::nullopt};
    if (lacksSingleDigest(game))
        hashes.single = hashing.sha1(game.rom, std::nullopt);
    if (lacksMemberDigests(game))
        hashes.archive = hashing.zipMemberSHA1s(game.rom, std::nullopt);
    return hashes;
}

// One batch: lives on the main thread, keeps `width` games hashing on its own pool, and
// collects each result there, so the maps need no lock and progress runs on the main
// thread. Deletes itself when the last game is in.
class BatchRun : public QObject {
  public:
    BatchRun(QList<Game> selected, ProgressCallback progress, ScanHashing hashing)
        : m_selected(std::move(selected)), m_progress(std::move(progress)), m_hashing(std::move(hashing)),
          m_width(std::max(1, QThread::idealThreadCount()))
    {
        m_pool.setMaxThreadCount(m_width);
        // Started before anyone asks for the future, so callers get one that is already running.
        m_promise.start();
    }

    QFuture<BatchResult> future() { return m_promise.future(); }

    void start()
    {
        // With 8 threads and 3 games, 3 are started; with 20 games, 8 are, and finished() starts
        // one more for each that ends.
        const qsizetype first = std::min<qsizetype>(m_width, m_selected.size());
        for (qsizetype i = 0; i < first; ++i)
            startNext();
    }

  private:
    void startNext()
    {
        // Runs on the object's own thread, which alone touches m_next. The worker gets its own
        // copy of the game but shares m_hashing, so those functions must bear being called from
        // several threads at once.
        const Game game = m_selected.at(m_next++);
        m_pool.start([this, game] {
            GameHashes hashes = hashGame(game, m_hashing);
            QMetaObject::invokeMethod(
                this, [this, hashes = std::move(hashes)] { finished(hashes); }, Qt::QueuedConnection);
        });
    }

    void finished(const GameHashes& hashes)
    {
        // Games without any digest still count as completed; otherwise the total would never be
        // reached and the batch would not end.
        if (hashes.single)
            m_result.singleSHA1s.insert(hashes.id, *hashes.single);
        if (hashes.archive)
            m_result.arraySHA1s.insert(hashes.id, *hashes.archive);
        ++m_completed;
        if (m_progress)
            m_progress(int(m_completed), int(m_selected.size()));
        if (m_next < m_selected.size())
            startNext();
        if (m_completed == m_selected.size()) {
            // The last worker may have posted its result but not yet returned. The save comes
            // before the promise finishes, so whoever awaits the batch resumes after it. Deletion
            // is deferred because this call still runs inside the object.
            m_pool.waitForDone();
            if (m_hashing.save)
                m_hashing.save();
            m_promise.addResult(m_result);
            m_promise.finish();
            deleteLater();
        }
    }

    const QList<Game> m_selected;
    const ProgressCallback m_progress;
    const ScanHashing m_hashing;
    const int m_width;
    qsizetype m_next = 0;
    qsizetype m_completed = 0;
    BatchResult m_result;
    QPromise<BatchResult> m_promise;
    // Declared last and so destroyed first: its destructor waits for running workers while the
    // members they use still exist.
    QThreadPool m_pool;
};

} // namespace

QList<Game> gamesNeedingHashes(const QList<Game>& games)
{
    // Keeps the order of the input and applies the same two tests as hashGame, so each selected
    // game has something to compute.
    QList<Game> selected;
    for (const Game& game : games) {
        if (lacksSingleDigest(game) || lacksMemberDigests(game))
            selected.append(game);
    }
    return selected;
}

QCoro::Task<BatchResult> calculateSHA1ForGames(QList<Game> games, ProgressCallback progressCallback,
                                               ScanHashing hashing)
{
    QList<Game> selected = gamesNeedingHashes(games);
    // Needed for more than speed: a BatchRun without games would never reach finished(), and its
    // future would never end.
    if (selected.isEmpty())
        co_return BatchResult{};
    auto* run = new BatchRun(std::move(selected), std::move(progressCallback), std::move(hashing));
    // The future is taken before the object changes threads, since from then on it belongs to the
    // main thread and deletes itself there. The queued start needs that thread's event loop to be
    // running.
    const QFuture<BatchResult> future = run->future();
    run->moveToThread(QCoreApplication::instance()->thread());
    QMetaObject::invokeMethod(
        run, [run] { run->start(); }, Qt::QueuedConnection);
    co_return co_await future;
}

std::optional<QString> sha1OfStream(const ReadFunction& read, std::optional<qint64> maxBytes)
{
    Sha1Digest digest;
    std::vector<char> buffer(readChunkSize);
    // Without a limit, reading goes on until the source reports its end. A limit of zero or less
    // reads nothing and gives the digest of empty input.
    qint64 left = maxBytes.value_or(std::numeric_limits<qint64>::max());
    while (left > 0) {
        // Asks for no more than is left: a limit of one chunk plus 10 bytes asks for a full chunk,
        // then for 10. Short reads are fine, as only the bytes received are subtracted.
        const qint64 count = read(buffer.data(), std::min(readChunkSize, left));
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        digest.update(buffer.data(), std::size_t(count));
        left -= count;
    }
    const QString hex = digest.hexResult();
    return hex.isEmpty() ? std::nullopt : std::optional<QString>(hex);
}

std::optional<QString> calculateSHA1(const QString& path, std::optional<qint64> maxBytes)
{
    return calculateSHA1(path, maxBytes, [](int fd, char* buffer, qint64 size) -> qint64 {
        for (;;) {
            // A signal may interrupt a read before any data arrives; without the retry the whole
            // file would go without a digest.
            const ssize_t count = ::read(fd, buffer, std::size_t(size));
            if (count < 0 && errno == EINTR)
                continue;
            return count;
        }
    });
}

std::optional<QString> calculateSHA1(const QString& path, std::optional<qint64> maxBytes,
                                     const FileReadFunction& read)
{
    // O_NONBLOCK keeps a FIFO from hanging the open; only regular files are hashed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QString> result;
    // Checks the open descriptor rather than the path, so the file examined is the one that is
    // read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        // Bytes appended meanwhile are left for the next scan, which sees the file changed.
        const qint64 size = maxBytes ? std::max<qint64>(0, *maxBytes) : qint64(info.st_size);
        result =
            sha1OfStream([fd, &read](char* buffer, qint64 wanted) { return read(fd, buffer, wanted); }, size);
    }
    ::close(fd);
    return result;
}

std::optional<QStringList> calculateZipContentsSHA1(const QString& path, const ZipLimits& limits)
{
    const QByteArray nativePath = QFile::encodeName(path);
    if (!isRegularFile(nativePath))
        return std::nullopt;
    // The time limit covers the whole call, including the summing of declared sizes, although it
    // is first checked at the first member.
    const auto deadline = limits.now() + limits.timeLimit;

    const std::optional<qint64> declared = declaredExpandedSize(nativePath);
    // An unreadable directory does not end the attempt here; the extraction below decides.
    if (declared && *declared > limits.maxExpandedBytes) {
        logTooLarge(path, *declared, limits.maxExpandedBytes);
        return std::nullopt;
    }

    const ArchivePtr reader = openZip(nativePath);
    if (!reader)
        return std::nullopt;
    QStringList digests;
    // Bytes really unpacked, summed over all members, because declared sizes may be missing. With
    // a limit of 100, blocks of 60 and 50 bytes stop the run at 110.
    qint64 expanded = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // The result is all or nothing: one encrypted or unreadable member discards the digests
        // collected so far.
        if (status < ARCHIVE_WARN || archive_entry_is_encrypted(entry))
            return std::nullopt;
        // Checked per member as well as per block, since skipped and empty members never reach the
        // check in the inner loop.
        if (limits.now() > deadline) {
            logTimedOut(path);
            return std::nullopt;
        }
        // Links, folders and devices are left alone; their data is never followed.
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;

        // Hidden members are read too: like unzip, a damaged one spoils the archive.
        const bool hashed = !hasHiddenName(entry);
        Sha1Digest digest;
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            // Stricter than for headers: even a warning while unpacking rejects the archive.
            if (read != ARCHIVE_OK)
                return std::nullopt;
            // Counted before hashing and for hidden members too, so they use up the same limit.
            expanded = saturatingAdd(expanded, qint64(size));
            if (expanded > limits.maxExpandedBytes) {
                logTooLarge(path, expanded, limits.maxExpandedBytes);
                return std::nullopt;
            }
            if (hashed)
                digest.update(static_cast<const char*>(block), size);
            if (limits.now() > deadline) {
                logTimedOut(path);
                return std::nullopt;
            }
        }
        if (hashed) {
            const QString hex = digest.hexResult();
            if (hex.isEmpty())
                return std::nullopt;
            digests.append(hex);
        }
    }
    // Digests stand in archive order. A zip with nothing but folders, links or hidden files gives
    // nullopt rather than an empty list.
    return digests.isEmpty() ? std::nullopt : std::optional<QStringList>(digests);
}

} // namespace SHA1Calculator
