// Start of the real program on a prepared home until its library is loaded, and the peak
// memory it holds then, at 50,000 and 100,000 games. Each home is prepared once by this
// binary run again in a child process (a first scan writes the library, the hash cache and
// the cache manifest; the disclaimer is accepted and the ROM root set), so the program goes
// straight to the library. The program runs offscreen and is stopped as soon as its log says
// the library is loaded; `find ROOT -type f` on the same tree in the same run is the reference.
// Targets: under 1 s and 300 MB at 50,000 games, under 2 s and 500 MB at 100,000.
// Times are the best of the rounds, memory the highest.
#include "RomTreeFixture.h"
#include "core/AppPrefs.h"
#include "library/GameLibraryManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include <csignal>

namespace {

const QString kPrepareOption = QStringLiteral("--prepare-home");
const QByteArray kLoadedLine = "Library loaded:";

struct Target {
    double seconds;
    double megabytes;
};

Target targetFor(int games)
{
    return games <= 50000 ? Target{1.0, 300.0} : Target{2.0, 500.0};
}

QProcessEnvironment homeEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QString romRoot(const QString& home)
{
    return home + QStringLiteral("/roms");
}

// In the child: the tree, the preferences, then a first scan that leaves the library and
// the cache manifest on disk. HOME and the XDG folders are the prepared home's already.
int prepareHome(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString home = qEnvironmentVariable("HOME");
    const int games = QCoreApplication::arguments().value(2).toInt();
    const QString root = romRoot(home);
    RomTreeFixture::writeTree(root, games);
    AppPrefs::setValue(AppPrefs::romRootKey, root);
    AppPrefs::setValue(QStringLiteral("DISCLAIMER_ACCEPTED"), true);
    AppPrefs::setValue(QStringLiteral("zorvane_check_updates"), false);
    QCoreApplication::processEvents();

    const RomTreeFixture::QuietStdout quiet;
    GameLibraryManager manager;
    QCoro::Task<> scan = manager.scanROMsAsync();
    QCoro::waitFor(std::move(scan));
    const QDeadlineTimer deadline(120000);
    while (manager.saveIsPending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCoro::Task<bool> valid = manager.loadValidCacheAsync();
    const bool manifestHolds = QCoro::waitFor(std::move(valid));
    return manager.games().size() == games && manifestHolds ? 0 : 1;
}

struct PreparedHome {
    QTemporaryDir dir;
    bool ok = false;
};

std::map<int, std::unique_ptr<PreparedHome>> homes;

PreparedHome& preparedHome(int games)
{
    std::unique_ptr<PreparedHome>& slot = homes[games];
    if (slot)
        return *slot;
    slot = std::make_unique<PreparedHome>();
    QProcess child;
    child.setProcessEnvironment(homeEnvironment(slot->dir.path()));
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {kPrepareOption, QString::number(games)});
    slot->ok =
        child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    return *slot;
}

// The program built with this bench, or the one ZORVANE_PROGRAM names (another build, side by side).
QString programPath()
{
    const QString other = qEnvironmentVariable("ZORVANE_PROGRAM");
    return other.isEmpty() ? QStringLiteral(ZORVANE_PROGRAM) : other;
}

// Peak resident memory of a running process, in MB (0 when it cannot be read).
double peakResidentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

struct StartFigures {
    double seconds = 0;
    double megabytes = 0;
    bool loaded = false;
};

// One start of the program, stopped once the library is loaded.
StartFigures timedStart(const QString& home)
{
    StartFigures figures;
    QProcess program;
    program.setProcessEnvironment(homeEnvironment(home));
    program.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    program.start(programPath(), {});
    QByteArray log;
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(100);
        log += program.readAllStandardError();
        if (log.contains(kLoadedLine)) {
            figures.seconds = timer.nsecsElapsed() / 1e9;
            figures.megabytes = peakResidentMegabytes(program.processId());
            figures.loaded = true;
            break;
        }
    }
    program.kill();
    program.waitForFinished(-1);
    return figures;
}

void BM_ProgramStartUntilLibraryLoaded(benchmark::State& state)
{
    const int games = static_cast<int>(state.range(0));
    PreparedHome& home = preparedHome(games);
    if (!home.ok) {
        state.SkipWithError("the home could not be prepared");
        return;
    }
    const QString root = romRoot(home.dir.path());
    RomTreeFixture::Timing reference;
    StartFigures best{1e9, 0, true};
    for (auto _ : state) {
        reference.keepBest(RomTreeFixture::findTiming(root));
        const StartFigures start = timedStart(home.dir.path());
        if (!start.loaded) {
            state.SkipWithError("the program did not report its library loaded");
            return;
        }
        state.SetIterationTime(start.seconds);
        best.seconds = std::min(best.seconds, start.seconds);
        best.megabytes = std::max(best.megabytes, start.megabytes);
    }
    const Target target = targetFor(games);
    state.counters["games"] = games;
    state.counters["start_s"] = best.seconds;
    state.counters["find_s"] = reference.wall;
    state.counters["ratio_to_find"] = best.seconds / reference.wall;
    state.counters["peak_rss_MB"] = best.megabytes;
    state.counters["target_s"] = target.seconds;
    state.counters["target_MB"] = target.megabytes;
    state.counters["within_target"] =
        best.seconds < target.seconds && best.megabytes < target.megabytes ? 1 : 0;
}

} // namespace

BENCHMARK(BM_ProgramStartUntilLibraryLoaded)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv)
{
    if (argc >= 3 && QString::fromLocal8Bit(argv[1]) == kPrepareOption)
        return prepareHome(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    homes.clear();
    return 0;
}
