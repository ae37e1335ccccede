/*
 * Holds one process-wide factor.
 */
#include "ui/AnimationScale.h"

#include <algorithm>
#include <cmath>

namespace {
double g_factor = 1.0;
}

namespace AnimationScale {

double factor()
{
    return g_factor;
}

void setFactor(double factor)
{
    // NaN and infinities become 1, negative values 0. With 0.5, `scaled(125)` gives 63.
    g_factor = std::isfinite(factor) ? std::max(0.0, factor) : 1.0;
}

int scaled(int milliseconds)
{
    return static_cast<int>(std::lround(milliseconds * g_factor));
}

} // namespace AnimationScale
