#include "library/EnrichmentLedger.h"

#include "core/ParallelBlocks.h"

#include <QFile>
#include <QSet>

#include <sys/stat.h>

#include <vector>

namespace {

template <typename T> size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace

EnrichmentLedger::EnrichmentLedger(Stamper stamper) : m_stamper(std::move(stamper)) {}

EnrichmentLedger::Pass EnrichmentLedger::begin(quint64 generation) const
{
    Pass pass;
    pass.m_stamper = m_stamper;
    pass.m_generation = generation;
    pass.m_sameCatalogue = m_hasRecords && generation == m_generation;
    if (pass.m_sameCatalogue) {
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
    if (!m_hasRecords || pass.m_generation != m_generation) {
        m_fingerprints.clear();
        m_generation = pass.m_generation;
        m_hasRecords = true;
    }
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
    if (!m_sameCatalogue)
        return false;
    const auto recorded = m_fingerprints.constFind(game.id);
    if (recorded == m_fingerprints.constEnd() || *recorded != fingerprint(game))
        return false;
    const QString folder = folderOf(game);
    const auto stamp = m_recordedStamps.constFind(folder);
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

const EnrichmentLedger::Stamp& EnrichmentLedger::Pass::stampOf(const QString& folder)
{
    auto it = m_stamps.find(folder);
    if (it == m_stamps.end())
        it = m_stamps.insert(folder, m_stamper(folder));
    return *it;
}

size_t EnrichmentLedger::fingerprint(const Game& game)
{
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
    return {true, static_cast<qint64>(status.st_size),
            static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}
