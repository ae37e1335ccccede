// A first run as a new user meets it: the program's own start on a real X server (Xvfb) with a
// fresh home, the disclaimer, the ROM folder chosen in the real folder dialog, the import
// confirmed, the first scan, the welcome screen's joypad and the frontend.
#include "app/AppController.h"
#include "app/ZorvaneProgram.h"

#include "core/AppPrefs.h"
#include "library/GameLibraryManager.h"
#include "library/LibraryBackupManager.h"
#include "library/LibraryJsonFile.h"
#include "support/EventLoop.h"
#include "support/FileTree.h"
#include "support/FrontendShown.h"
#include "support/QStringPrinter.h"
#include "support/RequireReal.h"
#include "support/RerunTest.h"
#include "support/Screenshot.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"
#include "ui/WindowPresenter.h"
#include "ui/main/MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

const char* const insideXvfb = "ZORVANE_FIRST_RUN_INSIDE";

void screenshot(QWidget& widget, const QString& name)
{
    saveScreenshot(widget, QStringLiteral("first-run-") + name);
}

// Answers the next modal dialog of type T once it is on screen (checked from the event loop
// that the dialog's own exec() runs); `answered` tells whether one came.
template <typename T> class ModalAnswer {
  public:
    explicit ModalAnswer(std::function<void(T&)> answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            m_timer.stop();
            m_answered = true;
            m_answer(*dialog);
        });
        m_timer.start();
    }
    bool answered() const { return m_answered; }

  private:
    std::function<void(T&)> m_answer;
    QTimer m_timer;
    bool m_answered = false;
};

QStringList titlesIn(const QString& libraryPath)
{
    QStringList titles;
    for (const Game& g : gamesFromJsonData(FileTree::read(libraryPath)).value_or(QList<Game>()))
        titles << g.titolo;
    titles.sort();
    return titles;
}

} // namespace

TEST(FirstRunEndToEnd, DisclaimerFolderImportFirstScanWelcomeAndFrontend)
{
    if (!qEnvironmentVariableIsSet(insideXvfb)) {
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xauth")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
            ZORVANE_SKIP_UNLESS_REAL(
                "needs xvfb-run, xauth and dbus-run-session (Debian packages xvfb, xauth and dbus)");
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        rerunCurrentTestInsideSessionAndXvfb(insideXvfb, environment);
        return;
    }

    // The test program's start gave this process a fresh home and XDG folders.
    ASSERT_FALSE(QFile::exists(AppPrefs::settingsFile()));
    const QString roms = QDir::homePath() + QStringLiteral("/Games/ROMs");
    for (const char* file : {"Megadrive/Sonic.md", "Megadrive/Golden Axe.md", "SNES/Super Mario World.sfc"})
        FileTree::write(roms + QLatin1Char('/') + QString::fromUtf8(file), QByteArray(2048, 'z'));

    const std::unique_ptr<AppController> controller = ZorvaneProgram::start();
    MainWindow& window = controller->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The disclaimer covers the window; Return accepts it.
    ASSERT_TRUE(
        processEventsUntil([&] { return window.presenter().current() == AppController::disclaimerSheet; }));
    QDialog* disclaimer = window.presenter().currentDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(disclaimer));
    screenshot(*disclaimer, QStringLiteral("1-disclaimer"));
    disclaimer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(disclaimer));
    QTest::keyClick(disclaimer, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return !window.presenter().current(); }));
    EXPECT_TRUE(AppPrefs::boolean(Preferences::disclaimerAcceptedKey, false));

    // No ROM root yet: the configuration screen.
    ASSERT_TRUE(processEventsUntil(
        [&] { return controller->router().route() == RouterState::Route::configuration; }, 30000));
    RoutedPage* configuration = controller->page(RouterState::Route::configuration);
    screenshot(window, QStringLiteral("2-configuration"));

    // The real folder dialog (Qt's own widget dialog) gets the ROM root, then the import is confirmed.
    ModalAnswer<QFileDialog> folder([&](QFileDialog& dialog) {
        dialog.setDirectory(QFileInfo(roms).path());
        dialog.selectFile(roms);
        screenshot(dialog, QStringLiteral("3-folder-dialog"));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    ModalAnswer<QMessageBox> import([&](QMessageBox& box) {
        screenshot(box, QStringLiteral("4-import"));
        ASSERT_FALSE(box.buttons().isEmpty());
        box.defaultButton()->click();
    });
    QTest::mouseClick(configuration->findChild<QPushButton*>(QStringLiteral("configurationChooseButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return import.answered(); }, 30000))
        << "no folder dialog of Qt's own came up (a native dialog cannot be driven)";
    EXPECT_TRUE(folder.answered());
    EXPECT_EQ(AppPrefs::romRootPath(), roms);

    // The first scan, then the welcome screen.
    ASSERT_TRUE(processEventsUntil(
        [&] { return controller->router().route() == RouterState::Route::welcome; }, 60000));
    EXPECT_EQ(controller->context().library.games().size(), 3);
    RoutedPage* welcome = controller->page(RouterState::Route::welcome);
    auto* joypad = welcome->findChild<QPushButton*>(QStringLiteral("welcomeEnterButton"));
    ASSERT_TRUE(processEventsUntil([&] { return joypad->isVisible(); }, 30000));
    screenshot(window, QStringLiteral("5-welcome"));
    QTest::mouseClick(joypad, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil(
        [&] { return controller->router().route() == RouterState::Route::frontend; }, 30000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RoutedPage* frontend = controller->page(RouterState::Route::frontend);
    ASSERT_TRUE(processEventsUntil([&] { return frontendShowsGames(*frontend); }, 30000));
    drainEvents(); // the panel's layout, asked for as it came on screen
    screenshot(window, QStringLiteral("6-frontend"));

    const QString libraryPath = LibraryBackupManager::defaultLibraryPath();
    ASSERT_TRUE(processEventsUntil([&] { return titlesIn(libraryPath).size() == 3; }, 30000));
    EXPECT_EQ(titlesIn(libraryPath), (QStringList{QStringLiteral("Golden Axe"), QStringLiteral("Sonic"),
                                                  QStringLiteral("Super Mario World")}));
}
