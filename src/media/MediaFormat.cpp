#include "media/MediaFormat.h"

#include <array>

namespace {

struct FormatRow {
    MediaFormat format;
    const char16_t* name;
    MediaKind kind;
    const char16_t* extension;
};

constexpr std::array<FormatRow, 6> formatTable{{
    {MediaFormat::png, u"png", MediaKind::image, u"png"},
    {MediaFormat::jpeg, u"jpeg", MediaKind::image, u"jpg"},
    {MediaFormat::webp, u"webp", MediaKind::image, u"webp"},
    {MediaFormat::mp4, u"mp4", MediaKind::video, u"mp4"},
    {MediaFormat::mov, u"mov", MediaKind::video, u"mov"},
    {MediaFormat::pdf, u"pdf", MediaKind::document, u"pdf"},
}};

// row() indexes the table by the format.
static_assert([] {
    for (size_t i = 0; i < formatTable.size(); ++i) {
        if (size_t(formatTable[i].format) != i)
            return false;
    }
    return true;
}());

const FormatRow& row(MediaFormat format)
{
    return formatTable[size_t(format)];
}

} // namespace

MediaKind mediaKind(MediaFormat format)
{
    return row(format).kind;
}

QString mediaFileExtension(MediaFormat format)
{
    return QString::fromUtf16(row(format).extension);
}

QString mediaFormatName(MediaFormat format)
{
    return QString::fromUtf16(row(format).name);
}

std::optional<MediaFormat> mediaFormatFromName(const QString& name)
{
    for (const FormatRow& entry : formatTable) {
        if (name == QStringView(entry.name))
            return entry.format;
    }
    return std::nullopt;
}

QString mediaKindName(MediaKind kind)
{
    switch (kind) {
    case MediaKind::image:
        return QStringLiteral("image");
    case MediaKind::video:
        return QStringLiteral("video");
    case MediaKind::document:
        return QStringLiteral("document");
    }
    return {};
}
