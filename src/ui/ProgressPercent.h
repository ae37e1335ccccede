#pragma once

#include <QString>

// The whole percentage a progress value from 0 to 1 shows: truncated towards zero, kept within
// 0 to 100, and 0 for a value that is not a finite number.
namespace ProgressPercent {
int whole(double progress);
// The percentage followed by "%".
QString text(double progress);
} // namespace ProgressPercent
