#pragma once

#include <QString>

#include <optional>

// How the numbers of a ScreenScraper account record (which arrive as text) are read.
namespace AccountQuota {

// A whole decimal number in the signed 64-bit range: an optional "+" or "-", then ASCII digits
// only. Anything else, an absent field and a number out of range read as 0.
qint64 parseCount(const std::optional<QString>& text);

} // namespace AccountQuota
