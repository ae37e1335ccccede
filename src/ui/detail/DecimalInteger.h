#pragma once

#include <QString>

#include <optional>

// Whole numbers typed into a form.
namespace DecimalInteger {
// The number a text holds once white space and line breaks are removed at both ends: an optional
// "+" or "-", then decimal digits, within the 64-bit range. None for anything else.
std::optional<qint64> read(const QString& text);
} // namespace DecimalInteger
