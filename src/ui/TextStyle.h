#pragma once

#include <QFont>

// The design's text styles as sizes relative to the widget's own font.
namespace TextStyle {

enum class Style { title, title3, headline, body, callout, caption, caption2 };

QFont font(Style style, QFont base);

} // namespace TextStyle
