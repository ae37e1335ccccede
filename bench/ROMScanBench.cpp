// Scans of a large ROM root: 50,000 small files across the 29 system folders, names with
// decomposed accents, brackets and extra periods.
// - A full scan of the root scanned before: the hash cache warm and every file known to the
//   library, so nothing is hashed again. Target: within 3x the time of `find ROOT -type f`.
// - The first scan of the root: no hash cache, no library, every file read and hashed and the
//   cache saved. Target: within 2x the time of `find ROOT -type f -exec cat {} + | sha1sum`.
// Both references are measured in the same run and reported as ratios, of wall-clock time and,
// as a steadier figure on a busy machine, of processor time (user + system, all threads; for
// the references, their processes).
#include "RomTreeFixture.h"
#include "core/AppPrefs.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "library/LibraryNormalizer.h"
#include "platform/MemoryTuning.h"
#include "scanning/ROMHashCache.h"
#include "scanning/ROMScanner.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kFiles = 50000;
constexpr double kTargetRatio = 3.0;
constexpr double kFirstScanTargetRatio = 2.0;

struct Fixture {
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<ROMHashCache> cache;
    QList<Game> library;
    ROMScanner::GamesByPath existing; // into `library`
};

Fixture& fixture()
{
    static Fixture* shared = [] {
        auto* f = new Fixture;
        f->root = f->dir.filePath(QStringLiteral("roms"));
        RomTreeFixture::writeTree(f->root, kFiles);
        AppPrefs::setValue(AppPrefs::romRootKey, f->root);
        SecurityScopedBookmarkManager::saveBookmark(f->root,
                                                    SecurityScopedBookmarkManager::romRootBookmarkKey);

        // The scan before: it fills the hash cache and the library.
        const RomTreeFixture::QuietStdout quiet;
        f->cache = std::make_unique<ROMHashCache>(f->dir.filePath(QStringLiteral("ROMHashCache.json")));
        ROMScanner::ScanEnvironment environment;
        environment.hashing = ScanHashing::cached(*f->cache);
        const ROMScanner::ROMScanResult first =
            QCoro::waitFor(ROMScanner::scanForROMsWithReportAsync({}, environment));
        f->library = LibraryNormalizer::deduplicateAESCD(first.games.toList());
        f->existing = ROMScanner::reusableGamesByPath(f->library);
        QCoreApplication::processEvents();
        return f;
    }();
    return *shared;
}

// One scan, timed as the round's time and kept in `best` (wall and processor); its game count.
qsizetype timedScan(const ROMScanner::GamesByPath& existing, const ROMScanner::ScanEnvironment& environment,
                    benchmark::State& state, RomTreeFixture::Timing& best)
{
    const double processorBefore = RomTreeFixture::processorSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    const ROMScanner::ROMScanResult result =
        QCoro::waitFor(ROMScanner::scanForROMsWithReportAsync(existing, environment));
    const double seconds = timer.nsecsElapsed() / 1e9;
    best.keepBest({seconds, RomTreeFixture::processorSeconds(RUSAGE_SELF) - processorBefore});
    state.SetIterationTime(seconds);
    QCoreApplication::processEvents();
    return result.games.size();
}

void BM_RescanUnchangedRoot(benchmark::State& state)
{
    Fixture& f = fixture();

    // Each round times find, then the scan, under the same load; the best of each is kept.
    qsizetype games = 0;
    RomTreeFixture::Timing reference;
    RomTreeFixture::Timing best;
    for (auto _ : state) {
        reference.keepBest(RomTreeFixture::findTiming(f.root));
        ROMScanner::ScanEnvironment environment;
        environment.hashing = ScanHashing::cached(*f.cache);
        games = timedScan(f.existing, environment, state, best);
    }
    state.counters["files"] = kFiles;
    state.counters["games"] = static_cast<double>(games);
    state.counters["reused"] = static_cast<double>(f.existing.size());
    state.counters["scan_s"] = best.wall;
    state.counters["find_s"] = reference.wall;
    state.counters["ratio_to_find"] = best.wall / reference.wall;
    state.counters["scan_cpu_s"] = best.processor;
    state.counters["find_cpu_s"] = reference.processor;
    state.counters["cpu_ratio_to_find"] = best.processor / reference.processor;
    state.counters["target_ratio"] = kTargetRatio;
    state.counters["within_target"] = best.wall / reference.wall <= kTargetRatio ? 1 : 0;
}

// `find ROOT -type f -exec cat {} + | sha1sum`: every file walked and read, one digest made.
RomTreeFixture::Timing findCatSha1Timing(const QString& root)
{
    const double childrenBefore = RomTreeFixture::processorSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("find \"$1\" -type f -exec cat {} + | sha1sum"),
                 QStringLiteral("sh"), root});
    shell.waitForFinished(-1);
    benchmark::DoNotOptimize(shell.readAllStandardOutput());
    return {timer.nsecsElapsed() / 1e9, RomTreeFixture::processorSeconds(RUSAGE_CHILDREN) - childrenBefore};
}

void BM_FirstScanOfANewRoot(benchmark::State& state)
{
    Fixture& f = fixture();

    qsizetype games = 0;
    int round = 0;
    RomTreeFixture::Timing reference;
    RomTreeFixture::Timing best;
    for (auto _ : state) {
        reference.keepBest(findCatSha1Timing(f.root));
        ROMHashCache cache(f.dir.filePath(QStringLiteral("first-%1/ROMHashCache.json").arg(round++)));
        ROMScanner::ScanEnvironment environment;
        environment.hashing = ScanHashing::cached(cache);
        const RomTreeFixture::QuietStdout quiet;
        games = timedScan({}, environment, state, best);
    }
    state.counters["files"] = kFiles;
    state.counters["games"] = static_cast<double>(games);
    state.counters["scan_s"] = best.wall;
    state.counters["find_cat_sha1sum_s"] = reference.wall;
    state.counters["ratio_to_reference"] = best.wall / reference.wall;
    state.counters["scan_cpu_s"] = best.processor;
    state.counters["reference_cpu_s"] = reference.processor;
    state.counters["cpu_ratio_to_reference"] = best.processor / reference.processor;
    state.counters["target_ratio"] = kFirstScanTargetRatio;
    state.counters["within_target"] = best.wall / reference.wall <= kFirstScanTargetRatio ? 1 : 0;
}

} // namespace

BENCHMARK(BM_RescanUnchangedRoot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstScanOfANewRoot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    MemoryTuning::keepLargeBlocksForReuse(); // as the program does
    const QString home = RomTreeFixture::useThrowAwayHome();
    QCoreApplication app(argc, argv);
    AppPrefs::useSettingsFile(home + QStringLiteral("/settings.ini"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
