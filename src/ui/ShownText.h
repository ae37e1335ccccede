#pragma once

#include <QString>

// What a window draws of a text from the library. A note or title may be megabytes long (an
// import can bring one), and eliding, wrapping or laying out the whole of it would hold the
// window for seconds: only its start is drawn, far more than any window shows. The stored text
// stays whole and is edited whole.
namespace ShownText {

// The most UTF-16 units of a text that are drawn.
constexpr qsizetype maximumLength = 4096;

// `text` itself when it is short enough; else its first units (never ending inside a surrogate
// pair) followed by "…".
QString of(const QString& text);

} // namespace ShownText
