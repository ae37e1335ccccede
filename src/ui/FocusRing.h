#pragma once

#include <QPointer>
#include <QWidget>

// A ring in the accent colour around a widget while the keyboard is in it, drawn over the
// widget by a sibling that lets the mouse through.
class FocusRing : public QWidget {
    Q_OBJECT
  public:
    static constexpr int width = 2;

    // Rings `target`, which must have a parent.
    explicit FocusRing(QWidget& target);

    // Whether the keyboard is in the target.
    bool isOn() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void follow();

    QPointer<QWidget> m_target;
};
