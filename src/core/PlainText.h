#pragma once

#include <QString>

// Text from outside (a web service's error message) made fit for one line of a log or an alert.
namespace PlainText {
// Without control and format characters and line or paragraph separators.
QString withoutControls(QString text);
// At most `limit` UTF-16 units, never ending inside a surrogate pair.
QString cut(const QString& text, qsizetype limit);
} // namespace PlainText
