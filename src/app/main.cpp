#include "core/AppLog.h"
#include "ui/main/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorvane"));
    QApplication::setApplicationVersion(QStringLiteral(ZORVANE_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Zorvane"));
    AppLog::installMessageHandler();

    MainWindow window;
    window.show();
    return QApplication::exec();
}
