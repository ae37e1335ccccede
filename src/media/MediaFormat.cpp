/*
 * Translates media formats to and from their names, extensions and kinds by way of two constant
 * tables. formatTable holds one row per format and is indexed by the enum value; extensionTable
 * lists the spellings a file may carry and takes its kind from the first table through row().
 * Checks at compile time tie the tables to the enum order and to each other.
 */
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
        // A new format therefore needs its row at the position of its enumerator; swapping two
        // rows stops the build.
        if (size_t(formatTable[i].format) != i)
            return false;
    }
    return true;
}());

// Every extension a media file may carry, with the format it stands for: each format's own
// extension and the other common spellings of the same container.
struct ExtensionRow {
    const char16_t* extension;
    MediaFormat format;
};

// The order within a kind is the order mediaExtensions() returns. "jpeg" and "m4v" are only looked
// up: installed files get "jpg" and "mp4".
constexpr std::array<ExtensionRow, 8> extensionTable{{
    {u"png", MediaFormat::png},
    {u"jpg", MediaFormat::jpeg},
    {u"jpeg", MediaFormat::jpeg},
    {u"webp", MediaFormat::webp},
    {u"mp4", MediaFormat::mp4},
    {u"mov", MediaFormat::mov},
    {u"m4v", MediaFormat::mp4},
    {u"pdf", MediaFormat::pdf},
}};

constexpr bool sameText(const char16_t* a, const char16_t* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // Equal only if both texts ended together: "jpg" and "jpeg" stop at 'g' against 'e'.
    return *a == *b;
}

// The installed file's extension is always one under which the file is found again.
static_assert([] {
    for (const FormatRow& format : formatTable) {
        bool listed = false;
        for (const ExtensionRow& entry : extensionTable)
            listed = listed || (entry.format == format.format && sameText(entry.extension, format.extension));
        if (!listed)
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

// The match is exact and on the name, not the extension: "jpeg" is found, while "jpg" and "PNG"
// give nullopt.
std::optional<MediaFormat> mediaFormatFromName(const QString& name)
{
    for (const FormatRow& entry : formatTable) {
        if (name == QStringView(entry.name))
            return entry.format;
    }
    return std::nullopt;
}

// For video then image the result is mp4, mov, m4v, png, jpg, jpeg, webp. A kind given twice has
// its extensions listed twice.
QStringList mediaExtensions(const QList<MediaKind>& kinds)
{
    QStringList extensions;
    for (const MediaKind kind : kinds) {
        for (const ExtensionRow& entry : extensionTable) {
            if (row(entry.format).kind == kind)
                extensions.append(QString::fromUtf16(entry.extension));
        }
    }
    return extensions;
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
