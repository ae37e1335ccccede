#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Sync keys in ascending order of their Unicode scalar values (not of UTF-16 code units, which
// differ for characters beyond U+FFFF).
namespace SyncKeyOrder {
bool less(const QString& a, const QString& b);
QStringList sorted(const QSet<QString>& keys);
} // namespace SyncKeyOrder
