#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

// Images by bundled name or by file path.
namespace AssetImage {

// The bundled image of `named`, else the first bundled image among the non-empty alternatives,
// else the bundled symbol `systemFallback` (an empty image when there is none).
QImage image(const QString& named, const QStringList& alternatives, const QString& systemFallback);

// A text holding "/" or starting with "~" is a path: "~" stands for the home folder, and only an
// absolute path of an existing file that decodes gives an image (a relative path is never opened
// against the working folder). Any other text is a name, looked up among the bundled images only.
std::optional<QImage> imageIfAvailable(const QString& pathOrName);

} // namespace AssetImage
