#pragma once

#include <QPushButton>

// A language flag: its text drawn at an opacity of its own, so the flags can be dimmed inside a
// page that fades as a whole (graphics effects cannot be nested).
class FlagButton : public QPushButton {
    Q_OBJECT
  public:
    explicit FlagButton(const QString& flag, QWidget* parent = nullptr);

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double m_opacity = 1.0;
};
