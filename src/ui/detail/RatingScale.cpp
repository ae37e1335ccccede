/*
 * Converts between stored scores, typed numbers and half stars with plain functions that keep no
 * state.
 */
#include "ui/detail/RatingScale.h"

#include <cmath>

namespace RatingScale {

double starsOfPressScore(qint64 score)
{
    return std::round(double(score) / 4.0) * 0.5;
}

double starsOfVoto(qint64 voto)
{
    return double(voto) * 0.5;
}

double starsOfTypedPress(qint64 typed)
{
    // A typed 17 gives 8.5, rounded to 9, so 4.5 stars, the same as its stored score 34.
    return std::round(double(typed) / 2.0) * 0.5;
}

double starsOf(const std::optional<qint64>& pressScore, qint64 voto)
{
    return pressScore ? starsOfPressScore(*pressScore) : starsOfVoto(voto);
}

qint64 votoOfStars(double stars)
{
    return qint64(std::round(stars * 2.0));
}

qint64 pressScoreOfTyped(qint64 typed)
{
    // The limits are tested before doubling, so a huge number cannot overflow.
    if (typed >= 20)
        return 40;
    if (typed <= 0)
        return 0;
    return typed * 2;
}

qint64 pressOutOfTwenty(qint64 score)
{
    // Integer division drops an odd point: 35 shows as 17.
    return score / 2;
}

QString starSymbol(double rating, int index)
{
    if (rating >= index + 1)
        return QStringLiteral("star.fill");
    if (rating >= index + 0.5)
        return QStringLiteral("star.leadinghalf.filled");
    return QStringLiteral("star");
}

double tapped(double rating, int index)
{
    // Repeated taps on index 2 give 2.5, 3.0, then 2.5 again.
    const double half = index + 0.5;
    return std::abs(rating - half) < 0.25 ? index + 1.0 : half;
}

} // namespace RatingScale
