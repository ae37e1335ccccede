#include "app/ZorvaneProgram.h"

#include "app/AppController.h"
#include "core/AppLog.h"
#include "platform/QuitSignals.h"

#include <QApplication>

namespace ZorvaneProgram {

std::unique_ptr<AppController> start()
{
    QApplication::setApplicationName(QStringLiteral("Zorvane"));
    QApplication::setApplicationVersion(QStringLiteral(ZORVANE_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Zorvane"));
    AppLog::installMessageHandler();
    QuitSignals::install();
    auto controller = std::make_unique<AppController>();
    controller->start();
    return controller;
}

int run(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const std::unique_ptr<AppController> controller = start();
    return QApplication::exec();
}

} // namespace ZorvaneProgram
