/*
 * Exports the library from the main window to a file and imports a changed copy of it, driving the
 * real file dialogs. Bus events open the dialogs, the choose lambda fills in a path and accepts,
 * and the results are read from the exported file, the library in memory and the library file on
 * disk.
 */
#include "AppShellFixture.h"
#include "library/LibraryJsonFile.h"
#include "support/FileTree.h"
#include "ui/WindowPresenter.h"
#include "ui/main/MainWindowDialogs.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

TEST_F(AppShellFixture, TheLibraryIsExportedAndImportedFromTheMainWindow)
{
    const QList<Game> games =
        writeGames({{QStringLiteral("Megadrive/sonic.md"), QStringLiteral("Mega Drive")},
                    {QStringLiteral("Megadrive/streets.md"), QStringLiteral("Mega Drive")}});
    configureRoot();
    makeController();
    startAndSettle();
    auto* enter = controller->page(RouterState::Route::welcome)
                      ->findChild<QPushButton*>(QStringLiteral("welcomeEnterButton"));
    ASSERT_TRUE(processEventsUntil([enter] { return enter->isVisible(); }, 30000));
    QTest::mouseClick(enter, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([this] { return route() == RouterState::Route::frontend; }, 30000));
    MainWindowDialogs* dialogs = window().frontendDialogs();
    ASSERT_TRUE(dialogs);
    const auto choose = [this, dialogs](const QString& path) {
        auto* panel = qobject_cast<QFileDialog*>(window().presenter().currentDialog());
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->parentWidget(), &window());
        // Qt gives its own widget dialog a line edit of this name, which takes the path as if it
        // had been typed.
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(path);
        // accept() is protected in QFileDialog but public in QDialog; called through the base it
        // still reaches the override, as it is virtual.
        static_cast<QDialog*>(panel)->accept();
        drainEvents();
        // The transfer can outlast the dialog, so the files and the library are read after the
        // running count is back at 0.
        ASSERT_TRUE(processEventsUntil([dialogs] { return dialogs->transfersRunning() == 0; }));
        drainEvents();
    };

    AppEventBus::post(AppEvent::exportLibrary);
    drainEvents();
    EXPECT_EQ(window().presenter().current(),
              MainWindowDialogs::sheetId(MainWindowState::Dialog::backupExporter));
    const QString exported = dir.filePath(QStringLiteral("backup.json"));
    choose(exported);
    const QList<Game> written = gamesFromJsonData(FileTree::read(exported)).value_or(QList<Game>());
    EXPECT_EQ(FileTree::read(exported), *LibraryJsonFile::encodeChecked(library().games()));
    ASSERT_EQ(written.size(), 2);

    // A changed copy comes back in place of the library.
    QList<Game> changed = written;
    // The title changes but the id stays, so the lookup by id below finds the renamed game.
    changed[0].titolo = QStringLiteral("Renamed");
    const QString copy = dir.filePath(QStringLiteral("changed.json"));
    FileTree::write(copy, LibraryJsonFile::encode(changed));
    AppEventBus::post(AppEvent::importLibrary);
    drainEvents();
    EXPECT_EQ(window().presenter().current(),
              MainWindowDialogs::sheetId(MainWindowState::Dialog::backupImporter));
    choose(copy);
    EXPECT_EQ(library().game(changed[0].id)->titolo, QStringLiteral("Renamed"));
    // Two games and not four: the import takes the library's place and is not added to it.
    EXPECT_EQ(library().games().size(), 2);
    EXPECT_FALSE(window().presenter().current());
    // The import shows in memory before it is saved, so the file is read once no save is pending.
    ASSERT_TRUE(processEventsUntil([this] { return !library().saveIsPending(); }));
    EXPECT_TRUE(FileTree::read(libraryPath()).contains("Renamed"));
}
