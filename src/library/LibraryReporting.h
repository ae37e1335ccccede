#pragma once

#include <QElapsedTimer>
#include <QString>

// Progress events and console text shared by the library's load, rescan and edits.
namespace LibraryReporting {

// Posts `scanProgressUpdate`; only the last event of a rescan carries "finished".
void postScanProgress(double progress, const QString& message, bool finished = false);

// Elapsed seconds with two decimals.
QString seconds(const QElapsedTimer& timer);

QString boolText(bool value);

} // namespace LibraryReporting
