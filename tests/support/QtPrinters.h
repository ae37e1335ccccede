/*
 * Prints Qt values in failed assertions in a compact form, text in quotes and geometry as plain
 * numbers.
 */
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable GoogleTest output for Qt text containers and geometry (found by argument-dependent
// lookup).
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{';
    // The separator carries the next entry's opening quote: a and b print as {"a", "b"}, an empty
    // list as {}.
    for (qsizetype i = 0; i < list.size(); ++i)
        *out << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *out << '}';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}

inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.width() << 'x' << rect.height() << " at (" << rect.x() << ", " << rect.y() << ')';
}
