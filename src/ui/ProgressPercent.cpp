#include "ui/ProgressPercent.h"

#include <algorithm>
#include <cmath>

namespace ProgressPercent {

int whole(double progress)
{
    if (!std::isfinite(progress))
        return 0;
    // Clamped while still a double, because converting one outside int's range is undefined. 0.999
    // gives 99, 1.7 gives 100.
    return static_cast<int>(std::clamp(std::trunc(progress * 100), 0.0, 100.0));
}

QString text(double progress)
{
    return QString::number(whole(progress)) + QLatin1Char('%');
}

} // namespace ProgressPercent
