/*
 * Remembers a hash per game and a file stamp per folder, and compares them later to tell which
 * games need no new enrichment. begin hands a Pass copies of the records, though only when the
 * catalogue is the same; the pass stamps folders, answers questions and collects notes without
 * touching the ledger, and record merges them back. Folders are to be stamped before their
 * metadata file is read, so that a change made in between shows at the next pass. read and write
 * keep the records in a checksummed file, where the content key alone identifies the catalogue.
 */
#include "library/EnrichmentLedger.h"

#include "core/ParallelBlocks.h"
#include "platform/AppPaths.h"
#include "platform/LocalFileSystem.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

#include <vector>

namespace {

// The flag is hashed along with the value, so that an absent field is told from one that is
// present but empty.
template <typename T> size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

// The file: [body][CRC-32 of the body: u32], the body a QDataStream of the magic, the version, the
// catalogue key, the folders' stamps and the games' fingerprints.
constexpr quint32 kMagic = 0x4C454447;
// Raised whenever the body or the fingerprint changes.
constexpr quint32 kFormatVersion = 1;
constexpr auto kStreamVersion = QDataStream::Qt_6_0;

quint32 checksum(QByteArrayView bytes)
{
    return quint32(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

} // namespace

EnrichmentLedger::EnrichmentLedger(Stamper stamper) : m_stamper(std::move(stamper)) {}

// An empty key means an unknown catalogue, and two unknown ones must not pass for the same.
// Records read from the file have no m_generation, which equals no number, so for them the key
// decides.
bool EnrichmentLedger::sameCatalogue(quint64 generation, const QByteArray& catalogueKey) const
{
    return m_hasRecords &&
           (generation == m_generation || (!catalogueKey.isEmpty() && catalogueKey == m_catalogueKey));
}

EnrichmentLedger::Pass EnrichmentLedger::begin(quint64 generation, const QByteArray& catalogueKey) const
{
    Pass pass;
    pass.m_stamper = m_stamper;
    pass.m_generation = generation;
    pass.m_catalogueKey = catalogueKey;
    pass.m_sameCatalogue = sameCatalogue(generation, catalogueKey);
    if (pass.m_sameCatalogue) {
        // These hashes are implicitly shared, so the copies cost little and a later record does
        // not change them. Under another catalogue they stay empty, and recordUnchanged refuses
        // each game.
        pass.m_recordedStamps = m_stamps;
        pass.m_fingerprints = m_fingerprints;
    }
    return pass;
}

void EnrichmentLedger::record(Pass pass)
{
    for (auto it = pass.m_stamps.constBegin(); it != pass.m_stamps.constEnd(); ++it)
        m_stamps.insert(it.key(), it.value());
    // Another catalogue: what was known before no longer holds.
    if (!sameCatalogue(pass.m_generation, pass.m_catalogueKey))
        m_fingerprints.clear();
    m_generation = pass.m_generation;
    m_catalogueKey = pass.m_catalogueKey;
    m_hasRecords = true;
    // Removal comes before the inserts, so a game noted first as not enriched and later as
    // enriched ends up recorded.
    for (const QUuid& id : std::as_const(pass.m_notEnriched))
        m_fingerprints.remove(id);
    // Dropping what is known of other games is always safe (they are enriched again), so a pass
    // over most of the library replaces the fingerprints rather than inserting one by one.
    if (pass.m_enriched.size() >= m_fingerprints.size()) {
        m_fingerprints = std::move(pass.m_enriched);
        return;
    }
    for (auto it = pass.m_enriched.constBegin(); it != pass.m_enriched.constEnd(); ++it)
        m_fingerprints.insert(it.key(), it.value());
}

void EnrichmentLedger::Pass::noteEnriched(const Game& game)
{
    m_enriched.insert(game.id, fingerprint(game));
}

void EnrichmentLedger::Pass::noteEnriched(const QList<Game>& games)
{
    // Each index is its own slot for the threads; the inserts follow on one thread, because QHash
    // cannot take concurrent writes.
    std::vector<size_t> prints(size_t(games.size()));
    ParallelBlocks::run(games.size(), [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            prints[size_t(i)] = fingerprint(games[i]);
    });
    m_enriched.reserve(m_enriched.size() + games.size());
    for (qsizetype i = 0; i < games.size(); ++i)
        m_enriched.insert(games[i].id, prints[size_t(i)]);
}

void EnrichmentLedger::Pass::noteNotEnriched(const Game& game)
{
    m_enriched.remove(game.id);
    m_notEnriched.append(game.id);
}

bool EnrichmentLedger::Pass::enrichedAlready(const Game& game)
{
    return recordUnchanged(game) && folderUnchanged(game);
}

bool EnrichmentLedger::Pass::recordUnchanged(const Game& game) const
{
    if (!m_sameCatalogue)
        return false;
    const auto recorded = m_fingerprints.constFind(game.id);
    if (recorded == m_fingerprints.constEnd() || *recorded != fingerprint(game))
        return false;
    // Without a recorded stamp, a change to the folder's file could not be noticed, so the game
    // counts as changed.
    return m_recordedStamps.contains(folderOf(game));
}

bool EnrichmentLedger::Pass::stampedAlready(const Game& game) const
{
    if (!recordUnchanged(game))
        return false;
    const QString folder = folderOf(game);
    const auto now = m_stamps.constFind(folder);
    // A folder not stamped yet gives false instead of being stamped here: that would write to
    // m_stamps while other threads read it.
    return now != m_stamps.constEnd() && *now == m_recordedStamps.value(folder);
}

bool EnrichmentLedger::Pass::folderUnchanged(const Game& game)
{
    const QString folder = folderOf(game);
    const auto stamp = m_recordedStamps.constFind(folder);
    // A missing file has a stamp too: recorded as missing and still missing compares equal, so the
    // folder is unchanged.
    return stamp != m_recordedStamps.constEnd() && *stamp == stampOf(folder);
}

void EnrichmentLedger::Pass::stampFolderOf(const Game& game)
{
    stampOf(folderOf(game));
}

void EnrichmentLedger::Pass::stampFoldersOf(const QList<Game>& games)
{
    std::vector<QSet<QString>> folders(size_t(ParallelBlocks::blockCount(games.size())));
    ParallelBlocks::run(games.size(), [&](qsizetype begin, qsizetype end) {
        QSet<QString>& seen = folders[size_t(begin / ParallelBlocks::kBlockSize)];
        for (qsizetype i = begin; i < end; ++i)
            seen.insert(folderOf(games[i]));
    });
    for (const QSet<QString>& block : folders)
        for (const QString& folder : block)
            stampOf(folder);
}

// A folder is stamped once a pass and keeps that first stamp. The reference points into m_stamps
// and is good only until the next insert.
const EnrichmentLedger::Stamp& EnrichmentLedger::Pass::stampOf(const QString& folder)
{
    auto it = m_stamps.find(folder);
    if (it == m_stamps.end())
        it = m_stamps.insert(folder, m_stamper(folder));
    return *it;
}

size_t EnrichmentLedger::fingerprint(const Game& game)
{
    // Starts from a fixed 0, not the random per-process hash seed, as prints from the file are
    // compared with ones taken in a later run. Each result seeds the next, so the order of the
    // fields matters.
    size_t seed = qHashMulti(0, game.rom, game.system, game.titolo, game.sviluppatore, game.voto, game.anno);
    for (const auto* field :
         {&game.canonicalTitle, &game.descrizione, &game.titoloOriginale, &game.dataPubblicazione,
          &game.genere, &game.tema, &game.origine, &game.sviluppo, &game.pubblicazione, &game.modalita})
        seed = hashOptional(*field, seed);
    seed = hashOptional(game.famitsuScore, seed);
    return hashOptional(game.userEdited, seed);
}

QString EnrichmentLedger::folderOf(const Game& game)
{
    const qsizetype slash = game.rom.lastIndexOf(u'/');
    return slash < 0 ? QString() : game.rom.left(slash);
}

EnrichmentLedger::Stamp EnrichmentLedger::stampOnDisk(const QString& folder)
{
    struct stat status {};
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/gamemetadata.json"));
    if (::stat(path.constData(), &status) != 0)
        return {};
    // The time is kept as nanoseconds in 64 bits: 12 s and 5 ns give 12000000005. A failed stat,
    // for whatever reason, has already returned the default stamp above.
    return {true, static_cast<qint64>(status.st_size),
            static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

EnrichmentLedger EnrichmentLedger::read(const QString& path, Stamper stamper)
{
    // Filled only once the whole file has been checked, so each early return gives an empty
    // ledger.
    EnrichmentLedger ledger(std::move(stamper));
    if (path.isEmpty())
        return ledger;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ledger;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 4)
        return ledger;
    const QByteArrayView body(bytes.constData(), bytes.size() - 4);
    quint32 stored = 0;
    std::memcpy(&stored, bytes.constData() + body.size(), 4);
    if (stored != checksum(body))
        return ledger;
    QDataStream in(body.toByteArray());
    in.setVersion(kStreamVersion);
    quint32 magic = 0, version = 0, folders = 0, games = 0;
    QByteArray key;
    in >> magic >> version >> key >> folders;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kFormatVersion || key.isEmpty())
        return ledger;
    QHash<QString, Stamp> stamps;
    for (quint32 i = 0; i < folders && in.status() == QDataStream::Ok; ++i) {
        QString folder;
        Stamp stamp;
        in >> folder >> stamp.exists >> stamp.size >> stamp.modifiedNs;
        stamps.insert(folder, stamp);
    }
    in >> games;
    QHash<QUuid, size_t> fingerprints;
    // The count in the file does not decide the reservation alone: an entry takes 24 bytes (16 for
    // the id, 8 for the print), so a body of 2400 bytes reserves room for at most 100.
    fingerprints.reserve(qsizetype(std::min<quint32>(games, quint32(body.size() / 24))));
    for (quint32 i = 0; i < games && in.status() == QDataStream::Ok; ++i) {
        QUuid id;
        quint64 print = 0;
        in >> id >> print;
        fingerprints.insert(id, size_t(print));
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return ledger;
    ledger.m_hasRecords = true;
    ledger.m_catalogueKey = std::move(key);
    ledger.m_stamps = std::move(stamps);
    ledger.m_fingerprints = std::move(fingerprints);
    return ledger;
}

bool EnrichmentLedger::write(const QString& path) const
{
    // read refuses a file without a key, so none is written.
    if (path.isEmpty() || !m_hasRecords || m_catalogueKey.isEmpty())
        return false;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << kMagic << kFormatVersion << m_catalogueKey << quint32(m_stamps.size());
        for (auto it = m_stamps.constBegin(); it != m_stamps.constEnd(); ++it)
            out << it.key() << it->exists << it->size << it->modifiedNs;
        out << quint32(m_fingerprints.size());
        for (auto it = m_fingerprints.constBegin(); it != m_fingerprints.constEnd(); ++it)
            out << it.key() << quint64(it.value());
    }
    // The checksum is appended in the machine's own byte order, as read copies it back, and covers
    // just the bytes before it.
    const quint32 sum = checksum(bytes);
    bytes.append(reinterpret_cast<const char*>(&sum), 4);
    FileSystem& files = LocalFileSystem::shared();
    return files.createFolder(QFileInfo(path).path()).ok() && files.writeAtomically(path, bytes).ok();
}

QString EnrichmentLedger::defaultPath()
{
    return AppPaths::cacheFolder() + QStringLiteral("/Enrichment.ledger");
}
