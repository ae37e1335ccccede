// The existing-media check of one scrape run: 50,000 games, each checked for a box front, a wheel
// and a video, over media folders holding 150,000 files (one of each per game), compared with
// listing those folders once in the same run. The check lists each folder once per run, so what
// it adds is the name lookups and one 16-byte read (images) or one attribute read (videos) per
// present file. Figures are the best of the rounds, wall-clock and processor time.
#include "RomTreeFixture.h"
#include "core/AppPrefs.h"
#include "media/MediaValidator.h"
#include "platform/FolderIndex.h"
#include "platform/LocalFileSystem.h"
#include "scraper/ExistingMediaDetector.h"
#include "scraper/ScreenScraperMediaLayout.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kGames = 50000;
constexpr SSMediaType kTypes[] = {SSMediaType::boxFront, SSMediaType::wheel, SSMediaType::video};

struct Fixture {
    QTemporaryDir dir;
    QString root;
    QStringList roms;
    QStringList mediaFolders; // every folder the checks list
    qsizetype files = 0;
};

// Where the pipeline would install the type's file for the ROM.
QString mediaPath(const QString& root, const QString& rom, SSMediaType type)
{
    const ScreenScraperMediaLayout::Entry& layout = ScreenScraperMediaLayout::of(type);
    const QString extension = type == SSMediaType::video ? QStringLiteral("mp4") : QStringLiteral("png");
    return root + QLatin1Char('/') + layout.mediaFolder + QLatin1Char('/') +
           ScreenScraperMediaLayout::systemSubfolders(type, rom).first() + QLatin1Char('/') +
           ScreenScraperMediaLayout::romBaseName(rom) + layout.installSuffix + QLatin1Char('.') + extension;
}

std::unique_ptr<Fixture> sharedFixture;

Fixture& fixture()
{
    if (sharedFixture)
        return *sharedFixture;
    sharedFixture = std::make_unique<Fixture>();
    Fixture& f = *sharedFixture;
    f.root = f.dir.filePath(QStringLiteral("roms"));
    AppPrefs::setRomRootPath(f.root);

    QByteArray image("\x89PNG\r\n\x1a\n", 8);
    image.append(QByteArray(56, '\0'));
    QSet<QString> folders{f.root};
    for (int i = 0; i < kGames; ++i) {
        const QString rom = RomTreeFixture::romPath(f.root, i);
        f.roms.append(rom);
        for (const SSMediaType type : kTypes) {
            const QString path = mediaPath(f.root, rom, type);
            const QString folder = QFileInfo(path).path();
            if (!folders.contains(folder)) {
                QDir().mkpath(folder);
                folders.insert(folder);
                folders.insert(QFileInfo(folder).path());
            }
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                continue;
            // Videos count by size alone: a sparse file takes no room.
            if (type == SSMediaType::video)
                file.resize(MediaValidator::minimumVideoBytes);
            else
                file.write(image);
            ++f.files;
        }
    }
    f.mediaFolders = folders.values();
    return f;
}

RomTreeFixture::Timing timed(const std::function<void()>& work)
{
    const double processorBefore = RomTreeFixture::processorSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    work();
    return {timer.nsecsElapsed() / 1e9, RomTreeFixture::processorSeconds(RUSAGE_SELF) - processorBefore};
}

void BM_ExistingMediaChecks(benchmark::State& state)
{
    Fixture& f = fixture();
    RomTreeFixture::Timing listing;
    RomTreeFixture::Timing checks;
    qsizetype found = 0;
    for (auto _ : state) {
        listing.keepBest(timed([&] {
            for (const QString& folder : f.mediaFolders)
                benchmark::DoNotOptimize(FolderIndex::listFolder(folder));
        }));
        found = 0;
        const RomTreeFixture::Timing run = timed([&] {
            ExistingMediaDetector detector(LocalFileSystem::shared());
            for (const QString& rom : f.roms)
                for (const SSMediaType type : kTypes)
                    found += detector.existingFile(rom, type) ? 1 : 0;
        });
        checks.keepBest(run);
        state.SetIterationTime(run.wall);
    }
    if (found != f.files)
        state.SkipWithError("the checks did not find every file");
    state.counters["games"] = kGames;
    state.counters["files"] = static_cast<double>(f.files);
    state.counters["folders"] = static_cast<double>(f.mediaFolders.size());
    state.counters["checks_s"] = checks.wall;
    state.counters["listing_s"] = listing.wall;
    state.counters["ratio_to_listing"] = checks.wall / listing.wall;
    state.counters["cpu_ratio_to_listing"] = checks.processor / listing.processor;
}

} // namespace

BENCHMARK(BM_ExistingMediaChecks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    const QString home = RomTreeFixture::useThrowAwayHome();
    QCoreApplication app(argc, argv);
    AppPrefs::useSettingsFile(home + QStringLiteral("/prefs.conf"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedFixture.reset();
    return 0;
}
