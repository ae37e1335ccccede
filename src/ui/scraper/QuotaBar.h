#pragma once

#include <QColor>
#include <QWidget>

// The daily quota's bar: a grey track across the width with the fill laid over it from the left.
class QuotaBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int barHeight = 4;

    explicit QuotaBar(QWidget* parent = nullptr);

    // The fill's share of the track (0 to 1) and its colour.
    void setFill(double share, const QColor& color);
    double fill() const { return m_share; }
    QColor fillColor() const { return m_color; }
    // The fill's width in pixels at the bar's width.
    int fillWidth() const;

    QSize sizeHint() const override { return {100, barHeight}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double m_share = 0;
    QColor m_color;
};
