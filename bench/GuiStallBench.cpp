// The longest the GUI thread goes without running its event loop while the library manager
// of a 50,000-game library is created and loads "Library.json", and while it rescans the ROM
// root (one new ROM, then nothing changed), each up to the save that follows. A 1 ms timer on
// the GUI thread records the largest gap between its ticks. Target: no gap above 16 ms.
// Figures are the worst of the rounds.
#include "RomTreeFixture.h"
#include "core/AppPrefs.h"
#include "library/GameLibraryManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace {

constexpr int kFiles = 50000;
constexpr double kTargetMilliseconds = 16.0;

// Records the largest gap between the ticks of a 1 ms timer while it lives.
class StallProbe {
  public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }
    double longestMilliseconds()
    {
        tick();
        return m_longest / 1e6;
    }

  private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

GameLibraryManager::Environment environment()
{
    GameLibraryManager::Environment env = GameLibraryManager::Environment::standard();
    env.saveDelay = std::chrono::milliseconds(10);
    env.startOverlayRefresh = [] {};
    return env;
}

// Runs the event loop until the debounced save is on disk.
void settle(GameLibraryManager& manager)
{
    const QDeadlineTimer deadline(60000);
    while (manager.saveIsPending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

struct Fixture {
    QString root;
    std::unique_ptr<GameLibraryManager> manager;
    int nextRom = kFiles;
};

std::unique_ptr<Fixture> sharedFixture;

// The tree and a library, hash cache and manifest left by a first scan.
Fixture& fixture()
{
    if (sharedFixture)
        return *sharedFixture;
    sharedFixture = std::make_unique<Fixture>();
    Fixture& f = *sharedFixture;
    f.root = qEnvironmentVariable("HOME") + QStringLiteral("/roms");
    RomTreeFixture::writeTree(f.root, kFiles);
    AppPrefs::setValue(AppPrefs::romRootKey, f.root);
    QCoreApplication::processEvents();
    const RomTreeFixture::QuietStdout quiet;
    f.manager = std::make_unique<GameLibraryManager>(environment());
    QCoro::Task<> first = f.manager->scanROMsAsync();
    QCoro::waitFor(std::move(first));
    settle(*f.manager);
    return f;
}

void report(benchmark::State& state, double longest, qsizetype games)
{
    state.counters["games"] = static_cast<double>(games);
    state.counters["longest_stall_ms"] = longest;
    state.counters["target_ms"] = kTargetMilliseconds;
    state.counters["within_target"] = longest <= kTargetMilliseconds ? 1 : 0;
}

void BM_StallDuringLoad(benchmark::State& state)
{
    Fixture& f = fixture();
    f.manager.reset();
    double longest = 0;
    qsizetype games = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        QCoreApplication::processEvents();
        auto manager = std::make_unique<GameLibraryManager>(environment());
        QCoro::Task<> load = manager->loadUnifiedLibraryAsync();
        QCoro::waitFor(std::move(load));
        settle(*manager);
        longest = std::max(longest, probe.longestMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        games = manager->games().size();
        f.manager = std::move(manager);
    }
    report(state, longest, games);
}

void BM_StallDuringRescan(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool newRom = state.range(0) != 0;
    double longest = 0;
    for (auto _ : state) {
        const RomTreeFixture::QuietStdout quiet;
        if (newRom)
            RomTreeFixture::writeRom(f.root, f.nextRom++);
        QElapsedTimer timer;
        timer.start();
        StallProbe probe;
        QCoro::Task<> rescan = f.manager->scanROMsAsync();
        QCoro::waitFor(std::move(rescan));
        settle(*f.manager);
        longest = std::max(longest, probe.longestMilliseconds());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    report(state, longest, f.manager->games().size());
}

} // namespace

BENCHMARK(BM_StallDuringLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StallDuringRescan)
    ->ArgName("new_rom")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv)
{
    RomTreeFixture::useThrowAwayHome();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedFixture.reset();
    return 0;
}
