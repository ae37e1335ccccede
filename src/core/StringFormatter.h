#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// Fills format strings taken from the string tables: "%@", "%d", "%i", "%u", "%ld", "%lld",
// "%f", "%.1f" (any precision), "%%" and the positional forms "%1$@", "%2$lld", "%1$.1f".
// Never hands table text to printf; a placeholder without an argument stays as written
// and extra arguments are ignored.
namespace StringFormatter {
QString format(const QString& format, const QVariantList& arguments);
// The placeholders of a format in order, normalised ("%@", "%d", "%.1f", "%1$@" ...), for table checks.
QStringList placeholders(const QString& format);
} // namespace StringFormatter
