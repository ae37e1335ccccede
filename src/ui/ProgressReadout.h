#pragma once

class QLabel;
class QProgressBar;

// A progress bar and its percentage, both shown from one progress value from 0 to 1: the bar
// fills the fraction the percentage reads.
namespace ProgressReadout {
void show(double progress, QProgressBar& bar, QLabel& percent);
} // namespace ProgressReadout
