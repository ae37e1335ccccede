// The progress list of a 50,000-game scrape run on screen: after the first report (every row),
// each report changes 100 rows spread over the list, which the list model announces by row and
// the list repaints. Compared with a full reset of the list model in the same run (what a list
// that reset on every report would pay). Target: one update well under the reset. Figures are
// the best of the rounds.
#include "RomTreeFixture.h"
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "platform/SecretStore.h"
#include "scraper/ScreenScraperViewModel.h"
#include "ui/scraper/ScrapeProgressDialog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QListView>

namespace {

constexpr int kGames = 50000;
constexpr int kChangedPerReport = 100;
constexpr int kReports = 200;

// No keyring: the view model's look at the stored account finds nothing at once.
class EmptySecretStore : public SecretStore {
  public:
    QCoro::Task<ReadResult> read(QString, QString) override { co_return ReadResult{}; }
    QCoro::Task<Outcome> write(QString, QString, QString) override { co_return Outcome::noKeyring(); }
    QCoro::Task<Outcome> remove(QString, QString) override { co_return Outcome::success(); }
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Runs the event loop until the view model holds every row (a large report's rows are put
// together off the GUI thread).
void untilListed(const ScreenScraperViewModel& model)
{
    const QDeadlineTimer deadline(60000);
    while (model.gameProgress().size() < kGames && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_ScrapeProgressList(benchmark::State& state)
{
    ScreenScraperProgressReport first;
    first.overall.totalGames = kGames;
    for (int i = 0; i < kGames; ++i) {
        GameDownloadProgress entry;
        entry.game.id = QUuid::createUuid();
        entry.game.titolo = QStringLiteral("Game %1").arg(i);
        first.changed.append({i, entry});
    }
    QList<ScreenScraperProgressReport> reports;
    for (int r = 0; r < kReports; ++r) {
        ScreenScraperProgressReport report;
        report.overall = OverallProgress::fromCounts(kGames, r, 0, 0);
        for (int j = 0; j < kChangedPerReport; ++j) {
            const qsizetype row = (qsizetype(r) * 37 + qsizetype(j) * (kGames / kChangedPerReport)) % kGames;
            GameDownloadProgress entry = first.changed.at(row).entry;
            entry.status =
                j % 2 ? DownloadStatus::completed() : DownloadStatus::downloading(SSMediaType::video);
            entry.mediaDownloaded = {SSMediaType::boxFront, SSMediaType::video};
            report.changed.append({row, entry});
        }
        std::sort(report.changed.begin(), report.changed.end(),
                  [](const auto& a, const auto& b) { return a.index < b.index; });
        reports.append(report);
    }

    double bestUpdate = 1e9;
    double bestReset = 1e9;
    QElapsedTimer firstTimer;
    {
        // The first report without a list, for comparison.
        ScreenScraperViewModel bare(nullptr);
        firstTimer.start();
        bare.applyProgressReport(first);
        state.counters["first_report_bare_ms"] = firstTimer.nsecsElapsed() / 1e6;
        untilListed(bare);
        state.counters["first_report_bare_rows_ms"] = firstTimer.nsecsElapsed() / 1e6;
    }
    for (auto _ : state) {
        ScreenScraperViewModel model(nullptr);
        ScrapeProgressDialog sheet(model, LocalizationManager::shared());
        sheet.resize(ScrapeProgressDialog::minimumWidth, ScrapeProgressDialog::minimumHeight);
        sheet.show();
        firstTimer.start();
        model.applyProgressReport(first);
        untilListed(model);
        state.counters["first_report_listed_ms"] = firstTimer.nsecsElapsed() / 1e6;
        settle();

        QElapsedTimer timer;
        for (int round = 0; round < 5; ++round) {
            timer.start();
            // The row model takes the list anew, as on a new run.
            emit model.gameProgressReset();
            QCoreApplication::processEvents();
            bestReset = std::min(bestReset, timer.nsecsElapsed() / 1e9);
        }
        settle();

        timer.start();
        for (const ScreenScraperProgressReport& report : reports) {
            model.applyProgressReport(report);
            QCoreApplication::processEvents();
        }
        const double perUpdate = timer.nsecsElapsed() / 1e9 / kReports;
        bestUpdate = std::min(bestUpdate, perUpdate);
        state.SetIterationTime(perUpdate);
        if (sheet.list()->model()->rowCount() != kGames)
            state.SkipWithError("the rows were not kept");
    }
    state.counters["games"] = kGames;
    state.counters["changed_per_update"] = kChangedPerReport;
    state.counters["update_us"] = bestUpdate * 1e6;
    state.counters["reset_us"] = bestReset * 1e6;
    state.counters["ratio_to_reset"] = bestUpdate / bestReset;
}

} // namespace

BENCHMARK(BM_ScrapeProgressList)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

int main(int argc, char** argv)
{
    const QString home = RomTreeFixture::useThrowAwayHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppPrefs::useSettingsFile(home + QStringLiteral("/prefs.conf"));
    EmptySecretStore secrets;
    SecretStore::useForTesting(&secrets);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SecretStore::useForTesting(nullptr);
    return 0;
}
