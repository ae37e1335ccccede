#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// Logos and thumbnails made readable on dark backgrounds: a dark, mostly neutral picture on a
// transparent background is brightened (its dark neutral pixels take the mirrored lightness)
// or, when it also holds light parts, given a light grey halo. Results are cached by file,
// size and modification time, within a byte budget.
namespace LogoContrast {

// Loads the image a text names: a path when it contains "/" or begins with "~" (absolute or
// home-based only, never against the working folder), else a bundled image of that name.
// On a dark background the contrast-fixed copy when one is needed. Images above about one
// megapixel are analysed off the GUI thread: the plain image comes back at once and `ready`
// gets the fixed one later (not called when nothing changes).
std::optional<QImage> image(const QString& pathOrName, bool darkBackground,
                            std::function<void(const QImage&)> ready = {});

// Where a text names an image; nothing for an unsafe or unknown name.
std::optional<QString> resolve(const QString& pathOrName);

// The analysis: the fixed image, or nothing when no fix is needed or possible.
std::optional<QImage> lightenedIfDark(const QImage& source);
// For a light background: the light, mostly neutral pixels (white lettering) drawn in `ink`,
// their coverage kept; coloured and dark pixels stay.
QImage inked(const QImage& source, const QColor& ink);
// The source over a light grey halo around its silhouette.
QImage outlined(const QImage& source);
// HSL lightness and saturation of a premultiplied RGBA pixel with alpha > 0.
std::pair<double, double> lightnessAndSaturation(const uchar* pixel, int alpha);

// Forgets every cached result (tests).
void clearCache();

} // namespace LogoContrast
