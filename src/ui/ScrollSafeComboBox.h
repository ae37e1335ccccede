#pragma once

#include <QComboBox>

// A drop-down for scrolling pages: closed and without focus it leaves the wheel to the page, so
// scrolling past it never changes its value. Clicking or tabbing into it gives it the wheel.
class ScrollSafeComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit ScrollSafeComboBox(QWidget* parent = nullptr);

  protected:
    void wheelEvent(QWheelEvent* event) override;
};
