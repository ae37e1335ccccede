#include "app/StartupSequence.h"
#include "core/AppLog.h"
#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "platform/QuitSignals.h"
#include "ui/main/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorvane"));
    QApplication::setApplicationVersion(QStringLiteral(ZORVANE_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Zorvane"));
    AppLog::installMessageHandler();
    QuitSignals::install();

    MainWindow window;
    window.show();
    // The one library manager: writes the empty library on first launch and flushes
    // pending saves and sync journals when the app quits.
    GameLibraryManager library;
    LocalizationManager::shared();
    QCoro::Task<> startup = StartupSequence::run(library);
    return QApplication::exec();
}
