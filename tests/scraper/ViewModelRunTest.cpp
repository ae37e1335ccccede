#include "ProgressRowModel.h"
#include "ViewModelFixture.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

class ViewModelRunTest : public ViewModelFixture {
  protected:
    static GameDownloadProgress entry(const QString& title, DownloadStatus status)
    {
        GameDownloadProgress progress;
        progress.game.id = QUuid::createUuid();
        progress.game.titolo = title;
        progress.status = status;
        return progress;
    }
    static ScreenScraperProgressReport report(const QList<std::pair<qsizetype, GameDownloadProgress>>& rows)
    {
        ScreenScraperProgressReport r;
        for (const auto& [index, progress] : rows)
            r.changed.append({index, progress});
        return r;
    }
};

TEST(ConsoleFilterTest, OnlyTheFolderHoldingTheRomCounts)
{
    const ConsoleType megadrive = ConsoleType::megadrive;
    const QList<std::tuple<const char*, ConsoleType, bool>> cases{
        {"/roms/Megadrive/Sonic.md", megadrive, true},
        {"/roms/Mega Drive/Sonic.md", megadrive, true},
        {"/roms/mega-drive/Sonic.md", megadrive, true},
        {"/roms/Sega Genesis/Sonic.md", megadrive, true},
        {"/roms/Megadrive/Europe/Sonic.md", megadrive, false},
        {"/roms/Megadrive/./Sonic.md", megadrive, true},
        {"/roms/Megadrive/../SNES/Mario.sfc", megadrive, false},
        {"/roms/Megadrive/../SNES/Mario.sfc", ConsoleType::snes, true},
        {"/roms/SNES/Sonic.md", megadrive, false},
        {"Sonic.md", megadrive, false},
    };
    for (const auto& [rom, console, belongs] : cases) {
        SCOPED_TRACE(rom);
        EXPECT_EQ(ScreenScraperViewModel::romBelongsToConsole(QString::fromUtf8(rom), console), belongs);
    }
}

TEST_F(ViewModelRunTest, ConsoleFilterAppliesOnlyWithASystemAndARomRoot)
{
    const Game sonic = addGame(QStringLiteral("Mega Drive/Sonic.md"), QStringLiteral("Sonic"));
    addGame(QStringLiteral("Mega Drive/Europe/Sonic EU.md"), QStringLiteral("Sonic EU"));
    const Game mario = addGame(QStringLiteral("SNES/Mario.sfc"), QStringLiteral("Mario"));
    const Game streets = addGame(QStringLiteral("Megadrive/Streets.md"), QStringLiteral("Streets"));
    ScreenScraperViewModel& vm = makeModel();
    const auto titles = [&] {
        QStringList list;
        for (const Game& game : vm.filteredGamesForConsole(library->games()))
            list.append(game.titolo);
        return list;
    };

    EXPECT_EQ(titles().size(), 4);
    vm.setSelectedConsole(ConsoleType::megadrive);
    EXPECT_EQ(titles(), (QStringList{sonic.titolo, streets.titolo}));
    vm.setSelectedConsole(ConsoleType::snes);
    EXPECT_EQ(titles(), QStringList{mario.titolo});
    AppPrefs::setRomRootPath(std::nullopt);
    EXPECT_EQ(titles().size(), 4);
}

TEST_F(ViewModelRunTest, BatchRefusals)
{
    addGame(QStringLiteral("Megadrive/Sonic.md"), QStringLiteral("Sonic"));
    {
        ScreenScraperViewModel& vm = makeModel();
        vm.setSelectedConsole(ConsoleType::snes);
        ASSERT_TRUE(runTask(vm.downloadForAllGames())->done);
        EXPECT_TRUE(vm.showError());
        EXPECT_EQ(vm.errorMessage(), QStringLiteral("No games selected"));
        EXPECT_FALSE(vm.isDownloading());
        EXPECT_FALSE(vm.canCancel());
    }
    runTask(ScreenScraperConfig::deleteUserCredentials());
    ScreenScraperViewModel& vm = makeModel();
    ASSERT_TRUE(runTask(vm.downloadForAllGames())->done);
    EXPECT_EQ(vm.errorMessage(), QStringLiteral("Please login first"));
    ASSERT_TRUE(runTask(vm.downloadForSingleGame(library->games().first()))->done);
    EXPECT_EQ(vm.errorMessage(), QStringLiteral("Please login first"));
    EXPECT_TRUE(vm.gameProgress().isEmpty());
    EXPECT_TRUE(service.calls().isEmpty());
}

TEST_F(ViewModelRunTest, ReportsUpdateRowsInPlaceAndSignalThem)
{
    ScreenScraperViewModel& vm = makeModel();
    ProgressRowModel rows(vm);
    QSignalSpy listChanges(&vm, &ScreenScraperViewModel::gameProgressChanged);

    QList<std::pair<qsizetype, GameDownloadProgress>> first;
    for (int i = 0; i < 6; ++i)
        first.append({i, entry(QStringLiteral("Game %1").arg(i), DownloadStatus::pending())});
    vm.applyProgressReport(report(first));
    EXPECT_EQ(rows.inserted, (QList<QPair<qsizetype, qsizetype>>{{0, 5}}));

    vm.applyProgressReport(
        report({{1, entry(QStringLiteral("Game 1"), DownloadStatus::completed())},
                {2, entry(QStringLiteral("Game 2"), DownloadStatus::searching())},
                {4, entry(QStringLiteral("Game 4"), DownloadStatus::failed(QStringLiteral("x")))}}));
    EXPECT_EQ(rows.changed, (QList<QPair<qsizetype, qsizetype>>{{1, 2}, {4, 4}}));
    EXPECT_EQ(rows.resets, 0);
    EXPECT_EQ(rows.inserted.size(), 1);
    EXPECT_EQ(rows.shownRows(), rows.sourceRows());
    EXPECT_EQ(vm.gameProgress().size(), 6);
    EXPECT_EQ(listChanges.count(), 2);

    // A report with the totals only changes no row.
    ScreenScraperProgressReport totals;
    totals.overall.totalGames = 6;
    vm.applyProgressReport(totals);
    EXPECT_EQ(listChanges.count(), 2);
    EXPECT_EQ(vm.overallProgress()->totalGames, 6);
}

} // namespace
