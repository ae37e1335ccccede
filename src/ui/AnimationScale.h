#pragma once

// One factor for the length of every animation of the windows: 1 as designed, 0 to jump to each
// animation's end at once (tests).
namespace AnimationScale {
double factor();
void setFactor(double factor);
// The designed length in milliseconds times the factor.
int scaled(int milliseconds);
} // namespace AnimationScale
