#include "ui/ProgressReadout.h"

#include "ui/ProgressPercent.h"

#include <QLabel>
#include <QProgressBar>

namespace ProgressReadout {

void show(double progress, QProgressBar& bar, QLabel& percent)
{
    const int whole = ProgressPercent::whole(progress);
    const int value = bar.minimum() + int(qint64(bar.maximum() - bar.minimum()) * whole / 100);
    if (bar.value() != value) {
        // The bar repaints at once on a step it deems visible, through any drop shadow above it:
        // a paint per step, which held the window thread during a scan. It is painted with the
        // window's next paint instead.
        bar.setUpdatesEnabled(false);
        bar.setValue(value);
        bar.setUpdatesEnabled(true);
        // The bar repaints by itself only after a step it deems visible since its last paint, and
        // a paint into a drop shadow's picture counts: under a shadowed panel it stayed where it
        // was while the percentage beside it climbed.
        bar.update();
    }
    percent.setText(ProgressPercent::text(progress));
}

} // namespace ProgressReadout
