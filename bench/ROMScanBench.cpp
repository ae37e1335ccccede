// A full scan of a large ROM root that was scanned before: 50,000 small files across the 29
// system folders, names with decomposed accents, brackets and extra periods, the hash cache warm
// and every file known to the library, so nothing is hashed again.
// Target: within 3x the time of `find ROOT -type f | wc -l` on the same tree, measured in the
// same run and reported as that ratio, of wall-clock time and, as a steadier figure on a busy
// machine, of processor time (user + system, all threads; for find, its process).
#include "core/AppPrefs.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "library/LibraryNormalizer.h"
#include "scanning/ROMHashCache.h"
#include "scanning/ROMScanner.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kFiles = 50000;
constexpr double kTargetRatio = 3.0;

// Decomposed accents, bracketed tags and periods inside the name.
QString oddName(int i)
{
    switch (i % 4) {
    case 0:
        return QStringLiteral("Poke\u0301mon Aventure\u0300 %1 (Europe) (Rev 1)").arg(i);
    case 1:
        return QStringLiteral("Dr. Mario v1.%1 [!] [b2]").arg(i);
    case 2:
        return QStringLiteral("Super_Game_%1 (USA, Europe) (En,Fr,De)").arg(i);
    default:
        return QStringLiteral("st. e\u0301tienne.%1.final (Japan)").arg(i);
    }
}

struct Fixture {
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<ROMHashCache> cache;
    QHash<QString, Game> existing;
};

Fixture& fixture()
{
    static Fixture* shared = [] {
        auto* f = new Fixture;
        f->root = f->dir.filePath(QStringLiteral("roms"));
        const QList<SystemEntry>& systems = ROMScanner::systemTable();
        for (int i = 0; i < kFiles; ++i) {
            const SystemEntry& system = systems[i % systems.size()];
            const QString folder = f->root + QLatin1Char('/') + system.folder;
            if (i < systems.size())
                QDir().mkpath(folder);
            QFile file(folder + QLatin1Char('/') + oddName(i) + QLatin1Char('.') + system.extensions.first());
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray::number(i));
        }
        AppPrefs::setValue(AppPrefs::romRootKey, f->root);
        SecurityScopedBookmarkManager::saveBookmark(f->root,
                                                    SecurityScopedBookmarkManager::romRootBookmarkKey);

        // The scan before: it fills the hash cache and the library. Building 50,000 new records
        // traces every cover search on standard output; that is not what is measured.
        std::fflush(stdout);
        const int savedStdout = ::dup(STDOUT_FILENO);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        f->cache = std::make_unique<ROMHashCache>(f->dir.filePath(QStringLiteral("ROMHashCache.json")));
        ROMScanner::ScanEnvironment environment;
        environment.hashing = ScanHashing::cached(*f->cache);
        const ROMScanner::ROMScanResult first =
            QCoro::waitFor(ROMScanner::scanForROMsWithReportAsync({}, environment));
        f->existing = ROMScanner::reusableGamesByPath(LibraryNormalizer::deduplicateAESCD(first.games));
        QCoreApplication::processEvents();
        std::fflush(stdout);
        ::dup2(savedStdout, STDOUT_FILENO);
        ::close(savedStdout);
        ::close(devNull);
        return f;
    }();
    return *shared;
}

double processorSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
    double wall = 1e9;
    double processor = 1e9;
};

// `find ROOT -type f | wc -l`: the walk alone, lines counted here instead of by wc.
Timing findTiming(const QString& root)
{
    const double childrenBefore = processorSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.start(QStringLiteral("/usr/bin/find"), {root, QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    benchmark::DoNotOptimize(find.readAllStandardOutput().count('\n'));
    return {timer.nsecsElapsed() / 1e9, processorSeconds(RUSAGE_CHILDREN) - childrenBefore};
}

void BM_RescanUnchangedRoot(benchmark::State& state)
{
    Fixture& f = fixture();

    // Each round times find, then the scan, under the same load; the best of each is kept.
    qsizetype games = 0;
    Timing reference;
    Timing best;
    for (auto _ : state) {
        const Timing find = findTiming(f.root);
        reference.wall = std::min(reference.wall, find.wall);
        reference.processor = std::min(reference.processor, find.processor);
        ROMScanner::ScanEnvironment environment;
        environment.hashing = ScanHashing::cached(*f.cache);
        const double processorBefore = processorSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        const ROMScanner::ROMScanResult result =
            QCoro::waitFor(ROMScanner::scanForROMsWithReportAsync(f.existing, environment));
        const double seconds = timer.nsecsElapsed() / 1e9;
        best.wall = std::min(best.wall, seconds);
        best.processor = std::min(best.processor, processorSeconds(RUSAGE_SELF) - processorBefore);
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
    // Never the real home: preferences and caches go to a throw-away folder.
    static QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    QCoreApplication app(argc, argv);
    AppPrefs::useSettingsFile(home.filePath(QStringLiteral("settings.ini")));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
