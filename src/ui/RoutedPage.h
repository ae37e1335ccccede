#pragma once

#include <QWidget>

// A page of the main window's router. The router calls appear() when the page becomes the
// shown one and disappear() when another page replaces it (un-minimising the window is
// neither).
class RoutedPage : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

    virtual void appear() {}
    virtual void disappear() {}
};
