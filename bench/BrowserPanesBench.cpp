// The browser's panes over a large folder: 50,000 games listed, 20,000 ROMs with their
// thumbnails in one folder and 20,000 covers in one cover folder. Targets: a screen of rows
// painted while scrolling under 16 ms (pictures come later, off the GUI thread); a selection
// change's GUI-thread work under 16 ms; the selected game's cover found and decoded under 150 ms.
// The time until a screen's pictures have arrived is reported too. Each is also a ratio to a
// reference measured in the same run: drawing eight lines of text into the same image.
#include "ui/AssetImage.h"
#include "ui/browser/CoverSearch.h"
#include "ui/browser/FolderListings.h"
#include "ui/browser/GameListModel.h"
#include "ui/browser/GamePaneRules.h"
#include "ui/browser/GameRowDelegate.h"
#include "ui/browser/ThumbnailCache.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Four benchmarks time a list pane's work on one shared fixture: a temporary tree of ROMs,
// thumbnails and covers, an item model and matching Game records. Each case hands a numbered step
// to runStep, which builds the fixture and the reference first, times the step on the wall clock
// and passes the mean to report. The two painting cases go through paintScreen, each with its own
// ThumbnailCache; the other two read the game records directly. Painting needs fonts, so main
// makes the QApplication before any benchmark runs.
constexpr int kGames = 50000;
// Fewer files than games: ROM paths wrap at this count, so games 0, 20,000 and 40,000 name the
// same file.
constexpr int kFiles = 20000;
constexpr int kRowsOnScreen = 8;
// Eight rows of this size make the 308 x 1024 pixel image that both the cases and the reference
// draw into.
constexpr QSize kRow(308, 128);

// The directory is the first member, so it is destroyed last and takes the whole tree with it.
// Position i in ids, in games and in the model's rows is the same game, so the three must be
// filled together.
struct Fixture {
    QTemporaryDir dir;
    QString root;
    QString folder;
    QStandardItemModel model;
    std::shared_ptr<FolderListings> listings = std::make_shared<FolderListings>();
    QList<QUuid> ids;
    QList<Game> games;

    Fixture()
    {
        root = dir.filePath(QStringLiteral("roms"));
        folder = root + QStringLiteral("/NES");
        QDir().mkpath(folder);
        QDir().mkpath(root + QStringLiteral("/Covers/NeoGeoAES"));
        QImage picture(96, 64, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        // The picture is encoded once and the same bytes are written 40,000 times, which keeps PNG
        // encoding out of the file loop.
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        const auto write = [](const QString& path, const QByteArray& data) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(data);
        };
        for (int i = 0; i < kFiles; ++i) {
            // Zero-padded to five digits: i = 42 gives "Game 00042 (World)". The game records
            // below must use the same padding, or their paths would name no file.
            const QString base = QStringLiteral("Game %1 (World)").arg(i, 5, 10, QLatin1Char('0'));
            write(folder + QLatin1Char('/') + base + QStringLiteral(".nes"), "rom");
            write(folder + QLatin1Char('/') + base + QStringLiteral("_thumb.png"), png);
            write(root + QStringLiteral("/Covers/NeoGeoAES/") + base + QStringLiteral("_cover.png"), png);
        }
        model.setRowCount(kGames);
        games.reserve(kGames);
        for (int i = 0; i < kGames; ++i) {
            Game game;
            game.id = QUuid::createUuid();
            game.titolo = QStringLiteral("Game %1 with a title long enough to wrap on two lines").arg(i);
            // Game 20,005 wraps to "Game 00005 (World).nes", so every game points at a ROM name
            // the loop above wrote.
            game.rom =
                folder + QStringLiteral("/Game %1 (World).nes").arg(i % kFiles, 5, 10, QLatin1Char('0'));
            game.core = QStringLiteral("nestopia");
            games.append(game);
            ids.append(game.id);
            auto* item = new QStandardItem(game.titolo);
            item->setData(game.rom, GameListModel::romPathRole);
            // The model takes ownership of the item, so nothing here deletes it.
            model.setItem(i, item);
        }
    }
};

Fixture& fixture()
{
    // Built at the first call and kept until the program exits. That call comes before a timed
    // step, so writing 60,000 files is never measured.
    static Fixture built;
    return built;
}

// This is elapsed time, not processor time, so a step that waits in the event loop is charged for
// the wait.
double secondsOf(const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e9;
}

double referenceSeconds()
{
    // Measured once per process, so every ratio divides by the same figure. The best of five runs
    // is kept, to drop runs slowed by other work; 1e9 only has to exceed any real run.
    static const double seconds = [] {
        QImage screen(QSize(kRow.width(), kRow.height() * kRowsOnScreen),
                      QImage::Format_ARGB32_Premultiplied);
        double best = 1e9;
        for (int run = 0; run < 5; ++run)
            best = std::min(best, secondsOf([&screen] {
                                QPainter painter(&screen);
                                for (int i = 0; i < kRowsOnScreen; ++i)
                                    painter.drawText(QRect(0, i * kRow.height(), kRow.width(), kRow.height()),
                                                     Qt::AlignCenter, QStringLiteral("Game %1").arg(i));
                            }));
        return best;
    }();
    return seconds;
}

void report(benchmark::State& state, double seconds, double target)
{
    state.counters["ms"] = seconds * 1000;
    state.counters["target_ms"] = target * 1000;
    state.counters["ratio_to_reference"] = seconds / referenceSeconds();
    // The comparison is strict. A mean of 0.008 s against 0.016 s gives ms 8, target_ms 16 and
    // within_target 1, while a mean equal to the target gives 0.
    state.counters["within_target"] = seconds < target ? 1 : 0;
}

void runStep(benchmark::State& state, const std::function<void(int)>& step, double target)
{
    // Both results are thrown away: the calls only force the one-time work to happen before the
    // loop, not inside the first timed step.
    fixture();
    referenceSeconds();
    double total = 0;
    int iteration = 0;
    for (auto _ : state) {
        // The counter rises by one per iteration, so steps can derive a different screen or game
        // from it each time.
        const double seconds = secondsOf([&] { step(iteration++); });
        // The cases are registered with UseManualTime, so the library knows only the time given
        // here for each iteration.
        state.SetIterationTime(seconds);
        total += seconds;
    }
    report(state, total / double(state.iterations()), target);
}

void paintScreen(GameRowDelegate& delegate, int firstRow)
{
    // A new image for each screen, so its allocation and white fill are part of what the painting
    // cases time.
    QImage screen(QSize(kRow.width(), kRow.height() * kRowsOnScreen), QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    QStyleOptionViewItem option;
    option.palette = QApplication::palette();
    option.font = QApplication::font();
    for (int i = 0; i < kRowsOnScreen; ++i) {
        option.rect = QRect(QPoint(0, i * kRow.height()), kRow);
        // The top row is drawn selected and the others plain, so each screen covers both states.
        option.state = i == 0 ? QStyle::State_Selected : QStyle::State_None;
        delegate.paint(&painter, option, fixture().model.index(firstRow + i, 0));
    }
}

void BM_RowsScreenWhileScrolling(benchmark::State& state)
{
    // The cache belongs to this run of the case, and the lookup it is given returns no path for
    // any argument. The delegate is built on the cache, so the cache is declared first and
    // outlives it.
    ThumbnailCache cache(fixture().listings, [](const QString&) { return std::optional<QString>(); });
    GameRowDelegate delegate(cache);
    // Each screen is a new one, as when scrolling: the pictures are asked for, the cards drawn.
    runStep(
        state, [&](int i) { paintScreen(delegate, (i * kRowsOnScreen) % kGames); }, 0.016);
}

void BM_ScreenPicturesArrive(benchmark::State& state)
{
    ThumbnailCache cache(fixture().listings, [](const QString&) { return std::optional<QString>(); });
    GameRowDelegate delegate(cache);
    runStep(
        state,
        [&](int i) {
            // Step 3 starts at row 20,024, whose ROM is number 24. The highest row reached is
            // 20,000 + 19,992 + 7 = 39,999, still inside the model.
            const int first = 20000 + (i * kRowsOnScreen) % kFiles;
            paintScreen(delegate, first);
            // Asks the cache about each row's picture at 296 x 120 (the row less 12 and 8) and
            // stops at the first one not yet known.
            const auto known = [&] {
                for (int row = first; row < first + kRowsOnScreen; ++row)
                    if (!cache
                             .picture(
                                 fixture().model.index(row, 0).data(GameListModel::romPathRole).toString(),
                                 (QSizeF(kRow) - QSizeF(12, 8)).toSize(), false)
                             .known)
                        return false;
                return true;
            };
            // Sleeps until an event comes instead of spinning, then asks again. The pictures'
            // arrival has to wake this thread's event loop for the wait to end.
            while (!known())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        },
        0.15);
}

void BM_SelectionChange(benchmark::State& state)
{
    // The GUI thread's share: the selected row found, the ROM and core chosen, the request built.
    runStep(
        state,
        [](int i) {
            // 7919 shares no factor with 50,000, so successive steps land on different, scattered
            // games: 0, 7,919, 15,838, and at step 7 it wraps to 5,433.
            const Game& game = fixture().games.at((i * 7919) % kGames);
            // A linear search, so its cost grows with the game's position; the scattered picks mix
            // near and far rows.
            benchmark::DoNotOptimize(fixture().ids.indexOf(game.id));
            benchmark::DoNotOptimize(GamePaneRules::launchPayload(game, ConsoleType::nes));
        },
        0.016);
}

void BM_CoverShown(benchmark::State& state)
{
    runStep(
        state,
        [](int i) {
            CoverSearch::Seams seams;
            seams.lister = FolderListings::through(fixture().listings);
            seams.exists = [](const QString& path) { return QFileInfo::exists(path); };
            const Game& game = fixture().games.at((i * 7919) % kGames);
            const CoverSearch::Result result =
                CoverSearch::search(game.rom, QStringLiteral("NES"), fixture().root, seams);
            // Decoding is timed only when the search kept a cover; otherwise the step's time is
            // the search alone.
            if (result.kept)
                benchmark::DoNotOptimize(AssetImage::imageIfAvailable(*result.kept));
        },
        0.15);
}

} // namespace

// Fifty steps of eight rows paint rows 0 to 399, none of them twice.
BENCHMARK(BM_RowsScreenWhileScrolling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ScreenPicturesArrive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SelectionChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_CoverShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before that. A value already in the environment wins; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
