#pragma once

#include <QDateTime>

// Dates in the library files: seconds since 2001-01-01 00:00:00 UTC (fractions allowed).
namespace ReferenceDate {
QDateTime epoch();
double toSeconds(const QDateTime& date);
QDateTime fromSeconds(double seconds);
} // namespace ReferenceDate
