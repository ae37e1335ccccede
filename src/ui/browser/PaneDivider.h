#pragma once

#include <QWidget>

#include <optional>

class Preferences;

// The 7-point handle between two panes: a 1-point line whose drag stores the width of the pane on
// its side under a preference key, on every move, within the range the layout gives it.
class PaneDivider : public QWidget {
    Q_OBJECT
  public:
    PaneDivider(Preferences& preferences, QString key, bool growsToRight, QWidget* parent = nullptr);

    // The pane's laid-out width and the widths a drag may store, from the last layout.
    void setPane(double current, double low, double high);
    bool isActive() const { return m_hovering || m_startWidth.has_value(); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    Preferences& m_preferences;
    QString m_key;
    bool m_growsToRight;
    double m_current = 0;
    double m_low = 0;
    double m_high = 0;
    bool m_hovering = false;
    double m_pressX = 0;
    bool m_dragging = false;
    std::optional<double> m_startWidth;
};
