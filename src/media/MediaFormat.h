#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

// What a caller expects a media file to be.
enum class MediaKind { image, video, document };
using MediaKinds = std::set<MediaKind>;

// The containers a media file is recognised as, from its first bytes.
enum class MediaFormat { png, jpeg, webp, mp4, mov, pdf };

MediaKind mediaKind(MediaFormat format);
// The extension the installed file gets ("jpg" for JPEG).
QString mediaFileExtension(MediaFormat format);
// "png", "jpeg", "webp", "mp4", "mov", "pdf".
QString mediaFormatName(MediaFormat format);
std::optional<MediaFormat> mediaFormatFromName(const QString& name);
QString mediaKindName(MediaKind kind);

// The extensions under which media of the given kinds are installed, looked up and cleared away,
// kinds in the order given: images "png", "jpg", "jpeg", "webp"; videos "mp4", "mov", "m4v";
// documents "pdf".
QStringList mediaExtensions(const QList<MediaKind>& kinds);
