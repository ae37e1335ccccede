#pragma once

#include "ui/RoutedPage.h"

// A page that only waits: a large spinner on black.
class SpinnerPage : public RoutedPage {
    Q_OBJECT
  public:
    explicit SpinnerPage(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
