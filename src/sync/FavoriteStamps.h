#pragma once

#include "sync/FavoriteMark.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>

// The times a new favorite toggle is stamped with. A toggle comes after every mark of its game
// this device has seen, whatever the clocks of the devices that made them say: it is stamped
// with the later of the clock and the newest seen mark plus one second, in whole seconds.
class FavoriteStamps {
  public:
    void see(const QMap<QString, FavoriteMark>& marks);
    void see(const QString& key, const QDateTime& at);

    // The stamp for a toggle of `key` made at `now`; remembered as seen.
    QDateTime next(const QString& key, const QDateTime& now);

  private:
    QHash<QString, QDateTime> m_newest;
};
