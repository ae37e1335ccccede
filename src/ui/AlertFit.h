#pragma once

#include <QString>

class QMessageBox;

// Message boxes made to read whole: never narrower than about `minimumWidth`, paths free to break
// after each "/", buttons as plain text without the theme's icons.
namespace AlertFit {

inline constexpr int minimumWidth = 420;

// The text with a zero-width break after every "/" inside a long word (a path), so it wraps at its
// folders instead of running out of the box; short words stay as they are.
QString breakablePaths(const QString& text);

// Applies the above to a box whose texts and buttons are set; call again after changing them.
void fit(QMessageBox& box);

} // namespace AlertFit
