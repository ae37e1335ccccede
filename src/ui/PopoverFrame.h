#pragma once

#include <QFrame>
#include <QPointer>

// A popover anchored to a button: a panel that opens under the button, inside the button's
// window, with an arrow on its top edge pointing at the button. A press on the button closes it
// without the button's click opening it again.
class PopoverFrame : public QFrame {
    Q_OBJECT
  public:
    static constexpr int arrowHeight = 8;
    static constexpr int arrowHalfWidth = 9;

    explicit PopoverFrame(QWidget* parent = nullptr);

    QWidget* anchor() const { return m_anchor; }
    // The arrow's tip, in the popover's own coordinates.
    QPoint arrowTip() const { return {m_arrowX, 0}; }

  protected:
    // Places the popover under `anchor` and shows it.
    void popUpUnder(QWidget* anchor);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void place();
    // Through the points of the arrow and the corners, the far ones at `right` and `bottom`.
    QPolygon outline(int right, int bottom) const;

    QPointer<QWidget> m_anchor;
    int m_arrowX = 0;
};
