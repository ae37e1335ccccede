/*
 * Replaces a vertical scroll bar's look with one style sheet; the handle is 6 px wide, the bar's
 * 10 less a 2 px margin on each side, so its 3 px radius rounds the ends fully.
 */
#include "ui/ClearScrollBar.h"

#include <QScrollBar>

namespace ClearScrollBar {

void apply(QScrollBar& bar)
{
    bar.setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 160); border-radius: 3px;"
        " min-height: 30px; margin: 0 2px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
        " { height: 0; border: none; background: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
}

} // namespace ClearScrollBar
