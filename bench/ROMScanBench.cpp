// A full scan of a large ROM root that was scanned before: 50,000 small files across the 29
// system folders, names with decomposed accents, brackets and extra periods, the hash cache warm
// and every file known to the library, so nothing is hashed again.
// Target: within 3x the time of `find ROOT -type f | wc -l` on the same tree, measured in the
// same run and reported as that ratio, of wall-clock time and, as a steadier figure on a busy
// machine, of processor time (user + system, all threads; for find, its process).
#include "RomTreeFixture.h"
#include "core/AppPrefs.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "library/LibraryNormalizer.h"
#include "scanning/ROMHashCache.h"
#include "scanning/ROMScanner.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kFiles = 50000;
constexpr double kTargetRatio = 3.0;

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
        f->library = LibraryNormalizer::deduplicateAESCD(first.games);
        f->existing = ROMScanner::reusableGamesByPath(f->library);
        QCoreApplication::processEvents();
        return f;
    }();
    return *shared;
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
        const double processorBefore = RomTreeFixture::processorSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        const ROMScanner::ROMScanResult result =
            QCoro::waitFor(ROMScanner::scanForROMsWithReportAsync(f.existing, environment));
        const double seconds = timer.nsecsElapsed() / 1e9;
        best.keepBest({seconds, RomTreeFixture::processorSeconds(RUSAGE_SELF) - processorBefore});
        state.SetIterationTime(seconds);
        games = result.games.size();
        QCoreApplication::processEvents();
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

} // namespace

BENCHMARK(BM_RescanUnchangedRoot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    const QString home = RomTreeFixture::useThrowAwayHome();
    QCoreApplication app(argc, argv);
    AppPrefs::useSettingsFile(home + QStringLiteral("/settings.ini"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
