#pragma once

#include <QMainWindow>

// The main window; for now an empty shell with the app's title and size.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
};
