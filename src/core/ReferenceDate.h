#pragma once

#include <QDateTime>

#include <optional>

// Dates in the library files: seconds since 2001-01-01 00:00:00 UTC (fractions allowed).
namespace ReferenceDate {
QDateTime epoch();
double toSeconds(const QDateTime& date);
// nullopt when the seconds are not finite or their milliseconds do not fit a 64-bit count.
std::optional<QDateTime> fromSeconds(double seconds);
} // namespace ReferenceDate
