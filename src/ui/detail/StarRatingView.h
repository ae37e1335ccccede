#pragma once

#include <QWidget>

// Five stars drawn for a rating of 0 to 5 in halves, full, left-half or empty, sized by the font.
// When editable, a tap on a star sets its half value, or its full value when the rating is at
// its half already, and Tab stops on it: Right or Up adds a half star, Left or Down takes one off.
class StarRatingView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int spacing = 4;

    explicit StarRatingView(QWidget* parent = nullptr);

    double rating() const { return m_rating; }
    void setRating(double rating);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    // The star under a point, or -1.
    int starAt(const QPoint& point) const;
    // The rectangle the star at `index` is drawn in.
    QRect starRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  signals:
    // A tap changed the rating.
    void ratingChanged(double rating);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int starSize() const;
    void rate(double rating);

    double m_rating = 0;
    bool m_editable = false;
};
