/*
 * Orders keys by comparing decoded code points.
 */
#include "sync/SyncKeyOrder.h"

#include <algorithm>

namespace SyncKeyOrder {

bool less(const QString& a, const QString& b)
{
    // U+1F600 is D83D DE00 in UTF-16, below U+FF01 by code units but above it here.
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

QStringList sorted(const QSet<QString>& keys)
{
    QStringList list(keys.cbegin(), keys.cend());
    std::sort(list.begin(), list.end(), less);
    return list;
}

} // namespace SyncKeyOrder
