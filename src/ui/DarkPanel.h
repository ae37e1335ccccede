#pragma once

#include <QFrame>

// A rounded panel in the dark window colour with a soft shadow, for overlays above the window.
class DarkPanel : public QFrame {
  public:
    DarkPanel(double opacity, double cornerRadius, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double m_opacity;
    double m_cornerRadius;
};
