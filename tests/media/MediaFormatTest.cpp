/*
 * Checks that the extensions for several kinds are joined in the order the kinds are given, and
 * that the extension of each listed format is among those looked up for its kind.
 */
#include "media/MediaFormat.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaFormatTest, ExtensionsPerKindInTheOrderAsked)
{
    // Asking for document before image must put pdf first; asking for no kind gives no extension.
    const struct {
        QList<MediaKind> kinds;
        QStringList extensions;
    } cases[] = {
        {{MediaKind::image}, {"png", "jpg", "jpeg", "webp"}},
        {{MediaKind::video}, {"mp4", "mov", "m4v"}},
        {{MediaKind::document, MediaKind::image}, {"pdf", "png", "jpg", "jpeg", "webp"}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mediaExtensions(c.kinds), c.extensions);
}

TEST(MediaFormatTest, EveryInstalledFileIsFoundUnderItsKind)
{
    for (const MediaFormat format : {MediaFormat::png, MediaFormat::jpeg, MediaFormat::webp, MediaFormat::mp4,
                                     MediaFormat::mov, MediaFormat::pdf}) {
        EXPECT_TRUE(mediaExtensions({mediaKind(format)}).contains(mediaFileExtension(format)))
            << mediaFormatName(format).toStdString();
    }
}

} // namespace
