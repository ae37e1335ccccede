// Progress reports of a 50,000-game scrape run reaching the scraping view model: after the first
// report (every row), each report carries the totals and 100 changed entries spread over the list,
// which the view model puts in place and announces by row. Compared with copying the 50,000
// entries once in the same run (what a report that replaced the whole list would cost at least).
// Target: one report under 5 % of that copy. Figures are the best of the rounds.
#include "RomTreeFixture.h"
#include "core/AppPrefs.h"
#include "platform/SecretStore.h"
#include "scraper/ScreenScraperViewModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

namespace {

constexpr int kGames = 50000;
constexpr int kChangedPerReport = 100;
constexpr int kReports = 2000;

// No keyring: the view model's look at the stored account finds nothing at once.
class EmptySecretStore : public SecretStore {
  public:
    QCoro::Task<ReadResult> read(QString, QString) override { co_return ReadResult{}; }
    QCoro::Task<Outcome> write(QString, QString, QString) override { co_return Outcome::noKeyring(); }
    QCoro::Task<Outcome> remove(QString, QString) override { co_return Outcome::success(); }
};

QList<GameDownloadProgress> makeEntries()
{
    QList<GameDownloadProgress> entries;
    entries.reserve(kGames);
    for (int i = 0; i < kGames; ++i) {
        GameDownloadProgress entry;
        entry.game.id = QUuid::createUuid();
        entry.game.titolo = QStringLiteral("Game %1").arg(i);
        entry.game.rom = RomTreeFixture::romPath(QStringLiteral("/roms"), i);
        entry.game.system = QStringLiteral("megadrive");
        entry.game.descrizione = QStringLiteral("A description of game %1, as scraped.").arg(i);
        entries.append(entry);
    }
    return entries;
}

// The reports after the first: 100 rows each, spread over the list, every one a step further on.
QList<ScreenScraperProgressReport> makeReports(const QList<GameDownloadProgress>& entries)
{
    QList<ScreenScraperProgressReport> reports;
    reports.reserve(kReports);
    for (int r = 0; r < kReports; ++r) {
        ScreenScraperProgressReport report;
        report.overall.totalGames = kGames;
        report.overall.completedGames = r * kChangedPerReport / 2;
        report.overall.currentProgress = double(report.overall.completedGames) / kGames;
        for (int j = 0; j < kChangedPerReport; ++j) {
            const qsizetype row = (qsizetype(r) * 37 + qsizetype(j) * (kGames / kChangedPerReport)) % kGames;
            GameDownloadProgress entry = entries.at(row);
            entry.status =
                j % 2 ? DownloadStatus::completed() : DownloadStatus::downloading(SSMediaType::video);
            entry.mediaDownloaded = {SSMediaType::boxFront, SSMediaType::video};
            report.changed.append({row, entry});
        }
        std::sort(report.changed.begin(), report.changed.end(),
                  [](const auto& a, const auto& b) { return a.index < b.index; });
        reports.append(report);
    }
    return reports;
}

void BM_ScrapeReports(benchmark::State& state)
{
    const QList<GameDownloadProgress> entries = makeEntries();
    const QList<ScreenScraperProgressReport> reports = makeReports(entries);
    ScreenScraperProgressReport first;
    first.overall.totalGames = kGames;
    for (qsizetype i = 0; i < entries.size(); ++i)
        first.changed.append({i, entries.at(i)});

    double bestCopy = 1e9;
    double bestReport = 1e9;
    qsizetype rowsSignalled = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        for (int round = 0; round < 5; ++round) {
            timer.start();
            QList<GameDownloadProgress> copy(entries.cbegin(), entries.cend());
            benchmark::DoNotOptimize(copy.data());
            bestCopy = std::min(bestCopy, timer.nsecsElapsed() / 1e9);
        }

        ScreenScraperViewModel model(nullptr);
        rowsSignalled = 0;
        QObject::connect(&model, &ScreenScraperViewModel::gameProgressRowsChanged,
                         [&](qsizetype from, qsizetype to) { rowsSignalled += to - from + 1; });
        model.applyProgressReport(first);
        // A report this large has its rows put together off the GUI thread.
        const QDeadlineTimer deadline(60000);
        while (model.gameProgress().size() < kGames && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        timer.start();
        for (const ScreenScraperProgressReport& report : reports)
            model.applyProgressReport(report);
        const double perReport = timer.nsecsElapsed() / 1e9 / kReports;
        bestReport = std::min(bestReport, perReport);
        state.SetIterationTime(perReport);
        if (model.gameProgress().size() != kGames)
            state.SkipWithError("the rows were not kept");
    }
    if (rowsSignalled != qsizetype(kReports) * kChangedPerReport)
        state.SkipWithError("not every changed row was signalled");
    state.counters["games"] = kGames;
    state.counters["changed_per_report"] = kChangedPerReport;
    state.counters["report_us"] = bestReport * 1e6;
    state.counters["copy_us"] = bestCopy * 1e6;
    state.counters["ratio_to_copy"] = bestReport / bestCopy;
}

} // namespace

BENCHMARK(BM_ScrapeReports)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

int main(int argc, char** argv)
{
    const QString home = RomTreeFixture::useThrowAwayHome();
    QCoreApplication app(argc, argv);
    AppPrefs::useSettingsFile(home + QStringLiteral("/prefs.conf"));
    EmptySecretStore secrets;
    SecretStore::useForTesting(&secrets);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SecretStore::useForTesting(nullptr);
    return 0;
}
