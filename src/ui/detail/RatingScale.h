#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The rating scales of a game: the user's rating `voto` (0 to 10, two points a star), the press
// score `famitsuScore` (0 to 40, shown out of 20) and the stars drawn for them (0 to 5 in halves).
// Halves round away from zero.
namespace RatingScale {

inline constexpr int starCount = 5;

// round(score / 4) × 0.5: 30 gives 4.0, 34 gives 4.5.
double starsOfPressScore(qint64 score);
// voto × 0.5, not rounded.
double starsOfVoto(qint64 voto);
// A press score typed out of 20: round(typed / 2) × 0.5.
double starsOfTypedPress(qint64 typed);
// The stars a game shows, and the edit form starts with: those of its press score when it has
// one, else those of `voto`.
double starsOf(const std::optional<qint64>& pressScore, qint64 voto);
// The `voto` stored for edited stars: stars × 2, rounded.
qint64 votoOfStars(double stars);
// The press score stored for a number typed out of 20: twice it, kept within 0 to 40.
qint64 pressScoreOfTyped(qint64 typed);
// The press score shown out of 20.
qint64 pressOutOfTwenty(qint64 score);

// The symbol drawn for the star at `index` (0 to 4) of `rating`.
QString starSymbol(double rating, int index);
// The rating after a tap on the star at `index`: its half value, or its full value when the
// rating is at its half already.
double tapped(double rating, int index);

} // namespace RatingScale
