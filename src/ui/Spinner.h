/*
 * A fixed-size widget that animates itself while shown; callers need not start or stop it.
 */
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// An indeterminate circular progress indicator; `scale` enlarges its standard size.
class Spinner : public QWidget {
    Q_OBJECT
  public:
    explicit Spinner(qreal scale = 1.0, QColor color = QColor(), QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    qreal m_scale;
    // When invalid, the palette's WindowText colour is used instead.
    QColor m_color;
    // Index of the faintest spoke, 0 to 11.
    int m_step = 0;
    QTimer m_timer;
};
