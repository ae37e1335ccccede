// The library rescan of a 50,000-file ROM root whose library and cache manifest are on disk
// from an earlier rescan, compared with `find ROOT -type f` on the same tree in the same run.
// - Unchanged folders: the manifest check and the reload of the library file.
//   Target: within 2x find.
// - One new ROM: the whole rescan (load, scan with the hash cache warm, merge, prune, commit)
//   and the save that follows with the manifest it lets through, end to end. Target: within 4x
//   find. The rescan alone (rescan_s) and the save (save_s) are also reported apart.
// Figures are the best of the rounds, of wall-clock time and of processor time (all threads).
#include "RomTreeFixture.h"
#include "core/AppPrefs.h"
#include "core/FileSystemActor.h"
#include "library/GameLibraryManager.h"
#include "platform/MemoryTuning.h"
#include "scanning/MetadataCatalog.h"
#include "scanning/ROMHashCache.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kFiles = 50000;
constexpr double kUnchangedTargetRatio = 2.0;
constexpr double kFullTargetRatio = 4.0;

// Status a rescan ends with when the manifest let it reload the library without scanning.
const QString kFastPathStatus = QStringLiteral("Completa");

struct Fixture {
    QTemporaryDir dir;
    QString root;
    FileSystemActor fileSystem{[](std::chrono::milliseconds, std::function<void()> task) { task(); }};
    MetadataCatalog catalog{[] { return MetadataCatalog::Contents{}; }, std::chrono::milliseconds(0)};
    std::unique_ptr<ROMHashCache> cache;
    std::unique_ptr<GameLibraryManager> manager;
    int nextRom = kFiles;
};

// Runs the event loop until the debounced save, and with it the manifest, is on disk.
// Returns false when it is still pending after a minute.
bool settle(GameLibraryManager& manager)
{
    const QDeadlineTimer deadline(60000);
    while (manager.saveIsPending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return !manager.saveIsPending();
}

std::unique_ptr<Fixture> sharedFixture;

Fixture& fixture()
{
    if (sharedFixture)
        return *sharedFixture;
    sharedFixture = std::make_unique<Fixture>();
    Fixture& f = *sharedFixture;
    f.root = f.dir.filePath(QStringLiteral("roms"));
    RomTreeFixture::writeTree(f.root, kFiles);
    AppPrefs::setValue(AppPrefs::romRootKey, f.root);
    QCoreApplication::processEvents();

    f.cache = std::make_unique<ROMHashCache>(f.dir.filePath(QStringLiteral("support/ROMHashCache.json")));
    GameLibraryManager::Environment env;
    env.libraryPath = f.dir.filePath(QStringLiteral("Documents/Zorvane/Library.json"));
    env.backupsDirectory = f.dir.filePath(QStringLiteral("Documents/Zorvane/Backups"));
    env.manifestPath = f.dir.filePath(QStringLiteral("support/LibraryCache.json"));
    // Short, so the untimed wait for the save between rounds stays short.
    env.saveDelay = std::chrono::milliseconds(10);
    env.sync = LibrarySyncHooks::none();
    env.fileSystem = &f.fileSystem;
    env.catalog = &f.catalog;
    env.scanEnvironment.hashing = ScanHashing::cached(*f.cache);
    env.hashing = ScanHashing::cached(*f.cache);
    env.startOverlayRefresh = [] {};
    f.manager = std::make_unique<GameLibraryManager>(env);

    // The first rescan: it hashes every file, writes the library and then the manifest.
    const RomTreeFixture::QuietStdout quiet;
    QCoro::Task<> first = f.manager->scanROMsAsync();
    QCoro::waitFor(std::move(first));
    settle(*f.manager);
    return f;
}

// Times one rescan; `processor` covers every thread of this process.
RomTreeFixture::Timing timedRescan(GameLibraryManager& manager)
{
    const double processorBefore = RomTreeFixture::processorSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    QCoro::Task<> rescan = manager.scanROMsAsync();
    QCoro::waitFor(std::move(rescan));
    return {timer.nsecsElapsed() / 1e9, RomTreeFixture::processorSeconds(RUSAGE_SELF) - processorBefore};
}

void reportAgainstFind(benchmark::State& state, const RomTreeFixture::Timing& rescan,
                       const RomTreeFixture::Timing& find, qsizetype games)
{
    state.counters["files"] = kFiles;
    state.counters["games"] = static_cast<double>(games);
    state.counters["rescan_s"] = rescan.wall;
    state.counters["find_s"] = find.wall;
    state.counters["ratio_to_find"] = rescan.wall / find.wall;
    state.counters["rescan_cpu_s"] = rescan.processor;
    state.counters["find_cpu_s"] = find.processor;
    state.counters["cpu_ratio_to_find"] = rescan.processor / find.processor;
}

void BM_RescanUnchangedFolders(benchmark::State& state)
{
    Fixture& f = fixture();
    GameLibraryManager& manager = *f.manager;
    if (!QFile::exists(manager.libraryPath()) || manager.games().isEmpty()) {
        state.SkipWithError("the first rescan left no library");
        return;
    }

    RomTreeFixture::Timing reference;
    RomTreeFixture::Timing best;
    for (auto _ : state) {
        reference.keepBest(RomTreeFixture::findTiming(f.root));
        const RomTreeFixture::Timing rescan = timedRescan(manager);
        best.keepBest(rescan);
        state.SetIterationTime(rescan.wall);
        if (manager.scanStatus() != kFastPathStatus || manager.games().isEmpty()) {
            state.SkipWithError("the rescan scanned the folders instead of reloading the library");
            return;
        }
        settle(manager); // the save a reload schedules runs between rounds, untimed
    }
    reportAgainstFind(state, best, reference, manager.games().size());
    state.counters["target_ratio"] = kUnchangedTargetRatio;
    state.counters["within_target"] = best.wall / reference.wall <= kUnchangedTargetRatio ? 1 : 0;
}

void BM_RescanAfterNewROM(benchmark::State& state)
{
    Fixture& f = fixture();
    GameLibraryManager& manager = *f.manager;

    RomTreeFixture::Timing reference;
    RomTreeFixture::Timing best;
    RomTreeFixture::Timing bestEndToEnd;
    double save = 1e9;
    for (auto _ : state) {
        reference.keepBest(RomTreeFixture::findTiming(f.root));
        RomTreeFixture::writeRom(f.root, f.nextRom++);
        const qsizetype before = manager.games().size();
        const double processorBefore = RomTreeFixture::processorSeconds(RUSAGE_SELF);
        const RomTreeFixture::Timing rescan = timedRescan(manager);
        best.keepBest(rescan);
        if (manager.scanStatus() == kFastPathStatus || manager.games().size() != before + 1) {
            state.SkipWithError("the rescan did not add the new ROM");
            return;
        }
        QElapsedTimer saving;
        saving.start();
        if (!settle(manager)) {
            state.SkipWithError("the library save did not finish");
            return;
        }
        const double saved = saving.nsecsElapsed() / 1e9;
        save = std::min(save, saved);
        const RomTreeFixture::Timing endToEnd{
            rescan.wall + saved, RomTreeFixture::processorSeconds(RUSAGE_SELF) - processorBefore};
        bestEndToEnd.keepBest(endToEnd);
        state.SetIterationTime(endToEnd.wall);
    }
    reportAgainstFind(state, best, reference, manager.games().size());
    state.counters["save_s"] = save;
    state.counters["end_to_end_s"] = bestEndToEnd.wall;
    state.counters["end_to_end_cpu_s"] = bestEndToEnd.processor;
    state.counters["end_to_end_ratio_to_find"] = bestEndToEnd.wall / reference.wall;
    state.counters["target_ratio"] = kFullTargetRatio;
    state.counters["within_target"] = bestEndToEnd.wall / reference.wall <= kFullTargetRatio ? 1 : 0;
}

} // namespace

BENCHMARK(BM_RescanUnchangedFolders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RescanAfterNewROM)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    MemoryTuning::keepLargeBlocksForReuse(); // as the program does
    const QString home = RomTreeFixture::useThrowAwayHome();
    QCoreApplication app(argc, argv);
    AppPrefs::useSettingsFile(home + QStringLiteral("/prefs.conf"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedFixture.reset(); // the manager's threads stop, the tree is removed
    return 0;
}
