#include "app/ZorvaneProgram.h"

#include "core/AppLog.h"
#include "platform/MediaBackend.h"
#include "platform/QuitSignals.h"
#include "ui/StartWarmUp.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

namespace ZorvaneProgram {

std::unique_ptr<AppController> start()
{
    return start(AppController::Environment::standard());
}

std::unique_ptr<AppController> start(AppController::Environment environment)
{
    QApplication::setApplicationName(QStringLiteral("Zorvane"));
    QApplication::setApplicationVersion(QStringLiteral(ZORVANE_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Zorvane"));
    AppLog::installMessageHandler();
    QuitSignals::install();
    auto controller = std::make_unique<AppController>(std::move(environment));
    controller->start();
    return controller;
}

void runUntilQuit()
{
    const int code = QApplication::exec();
    // Destructors and exit handlers would wait for the thread pools' running tasks; the writes
    // that matter ended in the quit handlers.
    std::fflush(nullptr);
    ::_exit(code);
}

void run(int argc, char* argv[])
{
    // The welcome screen's music starts the media backend before any video.
    MediaBackend::choose();
    QApplication app(argc, argv);
    StartWarmUp::begin();
    AppLog::installMessageHandler();
    const std::unique_ptr<AppController> controller = start();
    runUntilQuit();
}

} // namespace ZorvaneProgram
