#pragma once

#include <QString>

// Text from outside (a web service's error message) made fit for one line of a log or an alert.
namespace PlainText {
// The most UTF-16 units of a user's text (a title, a search) that a trace line carries.
constexpr qsizetype tracedLength = 200;

// Without control and format characters and line or paragraph separators.
QString withoutControls(QString text);
// At most `limit` UTF-16 units, never ending inside a surrogate pair.
QString cut(const QString& text, qsizetype limit);
// A user's text as a trace line carries it: a title may be megabytes long, and writing it whole
// would hold its caller. Its first `tracedLength` units followed by "…" when longer, without
// control characters, so that it stays on the one line.
QString traced(const QString& text);
} // namespace PlainText
