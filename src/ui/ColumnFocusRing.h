#pragma once

#include <QPointer>
#include <QWidget>

// A ring in the accent colour around a column (a list) while the keyboard is anywhere in it,
// drawn over it by a sibling that lets the mouse through. The column leaves the application's
// focus ring, which would ring the focused row or tile as well.
class ColumnFocusRing : public QWidget {
    Q_OBJECT
  public:
    static constexpr int width = 2;

    // Rings `target`, which must have a parent.
    explicit ColumnFocusRing(QWidget& target);

    // Whether the keyboard is in the target.
    bool isOn() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void follow();

    QPointer<QWidget> m_target;
};
