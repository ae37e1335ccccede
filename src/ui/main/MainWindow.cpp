#include "ui/main/MainWindow.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Zorvane"));
    setMinimumSize(1100, 700);
    resize(1280, 800);
}
