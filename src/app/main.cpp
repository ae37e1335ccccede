#include "app/AppController.h"
#include "core/AppLog.h"
#include "platform/QuitSignals.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorvane"));
    QApplication::setApplicationVersion(QStringLiteral(ZORVANE_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Zorvane"));
    AppLog::installMessageHandler();
    QuitSignals::install();

    AppController controller;
    controller.start();
    return QApplication::exec();
}
