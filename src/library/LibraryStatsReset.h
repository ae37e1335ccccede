#pragma once

#include "core/Game.h"

#include <QList>

namespace LibraryStatsReset {

// `current` with the `chosen` games (as they were when chosen) at no launches, no play time and
// no last-opened date. A launch or play time recorded since they were chosen counts after the
// reset, as it does in the shared statistics. Pure; any thread.
QList<Game> applied(QList<Game> current, const QList<Game>& chosen);

} // namespace LibraryStatsReset
