#pragma once

class QScrollBar;

// A vertical scroll bar drawn as a grey handle on a clear groove. The standard handle is as light
// as a light window, so a long handle at the top left its darker groove below looking like the
// handle: a page opened at its top seemed scrolled to its end.
namespace ClearScrollBar {
void apply(QScrollBar& bar);
} // namespace ClearScrollBar
