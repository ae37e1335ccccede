/*
 * Draws a row of stars and turns clicks and arrow keys into new ratings. Painting and hit testing
 * both take their geometry from starRect, so they stay in step when the font changes the star
 * size. User input ends in rate, which stores the value and emits ratingChanged; a direct
 * setRating only repaints, so loading a value sends no signal.
 */
#include "ui/detail/StarRatingView.h"

#include "ui/Icons.h"
#include "ui/detail/RatingScale.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor starColour(255, 196, 0);

} // namespace

StarRatingView::StarRatingView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StarRatingView::setRating(double rating)
{
    if (rating == m_rating)
        return;
    m_rating = rating;
    update();
}

void StarRatingView::setEditable(bool editable)
{
    m_editable = editable;
    setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
}

int StarRatingView::starSize() const
{
    return fontMetrics().height();
}

QRect StarRatingView::starRect(int index) const
{
    const int size = starSize();
    // With a star size of 16, index 2 starts at x = 2 × (16 + 4) = 40.
    return QRect(index * (size + spacing), (height() - size) / 2, size, size);
}

int StarRatingView::starAt(const QPoint& point) const
{
    for (int index = 0; index < RatingScale::starCount; ++index) {
        // The gap after a star belongs to it.
        if (starRect(index).adjusted(0, 0, spacing, 0).contains(point))
            return index;
    }
    return -1;
}

QSize StarRatingView::sizeHint() const
{
    const int size = starSize();
    // The hint has no gap after the last star: size 16 gives 5 × 16 + 4 × 4 = 96 wide.
    return QSize(RatingScale::starCount * size + (RatingScale::starCount - 1) * spacing, size);
}

void StarRatingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (int index = 0; index < RatingScale::starCount; ++index)
        Icons::symbol(RatingScale::starSymbol(m_rating, index), starColour).paint(&painter, starRect(index));
}

void StarRatingView::mousePressEvent(QMouseEvent* event)
{
    const int index = starAt(event->position().toPoint());
    if (!m_editable || event->button() != Qt::LeftButton || index < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    rate(RatingScale::tapped(m_rating, index));
}

void StarRatingView::keyPressEvent(QKeyEvent* event)
{
    int halves = 0;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        halves = 1;
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        halves = -1;
        break;
    default:
        break;
    }
    if (!m_editable || halves == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The rating is first rounded to a half star, so 3.7 becomes 7 halves and Right gives 8, which
    // is 4.0. The clamp keeps the result within 0 to 5.
    rate(std::clamp((std::round(m_rating * 2) + halves) / 2, 0.0, double(RatingScale::starCount)));
}

void StarRatingView::rate(double rating)
{
    // The signal goes out even when the value stays the same, as with Right at 5 stars.
    setRating(rating);
    emit ratingChanged(m_rating);
}
