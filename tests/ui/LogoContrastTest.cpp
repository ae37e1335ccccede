/*
 * Checks how logos are adapted to the window behind them. Dark neutral logos on transparency are
 * turned white or given a halo for dark windows, and light lettering takes an ink colour for light
 * ones. Most pictures are made pixel by pixel, so that each share of clear, dark and light pixels
 * sits exactly on or just beyond a threshold. Other tests cover which texts resolve to a path, and
 * the loading of files through a cache that must notice a replaced file.
 */
#include "ui/LogoContrast.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A 100 x 100 logo: the first `transparent` pixels clear, then `dark` black, then `light`
// white, the rest saturated red; all others opaque.
QImage logo(int transparent, int dark, int light)
{
    // 10000 pixels, filled row by row: 100 of them are one full row and one percent of the
    // picture.
    QImage image(100, 100, QImage::Format_RGBA8888);
    for (int i = 0; i < 10000; ++i) {
        QColor colour = Qt::red;
        if (i < transparent)
            colour = Qt::transparent;
        else if (i < transparent + dark)
            colour = Qt::black;
        else if (i < transparent + dark + light)
            colour = Qt::white;
        image.setPixelColor(i % 100, i / 100, colour);
    }
    return image;
}

QColor pixel(const QImage& image, int index)
{
    // Converted first, so that pictures loaded from a file or returned in another format compare
    // alike. The index counts row by row, as in logo().
    return image.convertToFormat(QImage::Format_RGBA8888).pixelColor(index % 100, index / 100);
}

enum class Outcome { unchanged, recoloured, halo };

Outcome outcomeOf(const QImage& source)
{
    const std::optional<QImage> fixed = LogoContrast::lightenedIfDark(source);
    if (!fixed)
        return Outcome::unchanged;
    // A halo shows on the clear pixels next to the logo (the row above it); a recolour
    // leaves them clear.
    const int above = (pixel(source, 0).alpha() == 0 ? 4950 : 0);
    // Index 4950 is column 50 of row 49, the last clear row of a logo with 5000 clear pixels:
    // alpha there means a halo. With 3000 clear pixels the same spot is already black in the
    // source and the result is a recolour, so a case that expects a halo starts from 5000.
    return pixel(*fixed, above).alpha() > 0 && pixel(source, above).alpha() == 0 ? Outcome::halo
                                                                                 : Outcome::recoloured;
}

} // namespace

TEST(LogoContrast, DarkNeutralLogosOnTransparencyAreFixedAtTheStrictThresholds)
{
    // Transparency is a share of all 10000 pixels, dark and light are shares of the opaque ones.
    // With 5000 opaque, 2250 dark are exactly 45 % and change nothing, while 2251 do. 400 light
    // are exactly 8 % and still allow a recolour; 450 are 9 %, and the logo gets a halo instead.
    // With nothing opaque there is no share to take, and the logo stays as it is.
    const struct {
        const char* name;
        QImage image;
        Outcome outcome;
    } cases[] = {
        {"black over 30 % transparency", logo(3000, 7000, 0), Outcome::recoloured},
        {"exactly 10 % transparent", logo(1000, 9000, 0), Outcome::unchanged},
        {"just over 10 % transparent", logo(1001, 8999, 0), Outcome::recoloured},
        {"exactly 45 % dark", logo(5000, 2250, 0), Outcome::unchanged},
        {"just over 45 % dark", logo(5000, 2251, 0), Outcome::recoloured},
        {"exactly 8 % light", logo(5000, 4600, 400), Outcome::recoloured},
        {"over 8 % light", logo(5000, 4550, 450), Outcome::halo},
        {"fully opaque", logo(0, 10000, 0), Outcome::unchanged},
        {"colourful", logo(5000, 1000, 0), Outcome::unchanged},
        {"nothing opaque", logo(10000, 0, 0), Outcome::unchanged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcomeOf(c.image), c.outcome) << c.name;

    const QImage fixed = *LogoContrast::lightenedIfDark(logo(3000, 7000, 0));
    // Index 5000 lies in the black part and becomes white, while index 0 stays clear, so the shape
    // of the logo is kept.
    EXPECT_EQ(pixel(fixed, 5000), QColor(Qt::white));
    EXPECT_EQ(pixel(fixed, 0).alpha(), 0);
    EXPECT_EQ(fixed.size(), QSize(100, 100));
}

TEST(LogoContrast, VeryLargeImagesAreNotAnalysed)
{
    QImage huge(4001, 4000, QImage::Format_RGBA8888);
    huge.fill(Qt::transparent);
    huge.fill(Qt::black);
    EXPECT_FALSE(LogoContrast::lightenedIfDark(huge));
}

TEST(LogoContrast, NamesResolveInTheResourcesAndPathsOnlyWhenAbsoluteOrHomeBased)
{
    // A path is accepted from the root or after "~/", and its dot segments are folded:
    // "/tmp/a/../b.png" gives "/tmp/b.png". A tilde with a user name is not expanded.
    const struct {
        QString text;
        std::optional<QString> path;
    } cases[] = {
        {QString(), std::nullopt},
        {QStringLiteral("logos/snes.png"), std::nullopt}, // never the working folder
        {QStringLiteral("../etc/passwd"), std::nullopt},
        {QStringLiteral("snes.png"), std::nullopt}, // no such bundled image, and no file fallback
        {QStringLiteral("/tmp/a/../b.png"), QStringLiteral("/tmp/b.png")},
        {QStringLiteral("~/b.png"), QDir::homePath() + QStringLiteral("/b.png")},
        {QStringLiteral("~root/b.png"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogoContrast::resolve(c.text), c.path) << c.text.toStdString();
}

TEST(LogoContrast, LoadsFilesLeavesLightBackgroundsAloneAndSeesAReplacedFile)
{
    // The cache outlives a single test, so it is emptied to start from a known state.
    LogoContrast::clearCache();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo(3000, 7000, 0).save(path));

    // The flag says whether the background is dark. With false the black logo comes back as
    // stored, and the next call with true must not be answered with that picture.
    const std::optional<QImage> light = LogoContrast::image(path, false);
    ASSERT_TRUE(light);
    EXPECT_EQ(pixel(*light, 5000), QColor(Qt::black));
    const std::optional<QImage> dark = LogoContrast::image(path, true);
    ASSERT_TRUE(dark);
    EXPECT_EQ(pixel(*dark, 5000), QColor(Qt::white));
    EXPECT_EQ(pixel(*LogoContrast::image(path, true), 5000), QColor(Qt::white)); // from the cache

    // Another picture under the same name is analysed afresh.
    ASSERT_TRUE(logo(3000, 1000, 0).save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Both saves can fall within one tick of the file clock, so the time is moved a minute ahead
    // to make the change certain to be seen.
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    // 1000 dark of 7000 opaque pixels are about 14 %, below the threshold, so black stays black. A
    // stale cache entry would give white here.
    EXPECT_EQ(pixel(*LogoContrast::image(path, true), 3000), QColor(Qt::black));

    EXPECT_FALSE(LogoContrast::image(dir.filePath(QStringLiteral("missing.png")), true));
}

// For a light window: white lettering takes the ink, with its coverage; colours and darks stay.
TEST(LogoContrast, InkedTurnsLightNeutralPixelsIntoTheInk)
{
    const QColor ink(20, 20, 24);
    // A pixel must be both light and neutral to take the ink: the two strong colours fail on the
    // second, the dark grey on the first. The half-covered pixel keeps its alpha of 128, so smooth
    // edges of letters stay smooth.
    const struct {
        QColor pixel;
        QColor shown;
    } cases[] = {
        {QColor(255, 255, 255), ink},
        {QColor(235, 235, 240, 128), QColor(20, 20, 24, 128)},
        {QColor(50, 210, 240), QColor(50, 210, 240)},
        {QColor(138, 92, 255), QColor(138, 92, 255)},
        {QColor(40, 40, 40), QColor(40, 40, 40)},
        {QColor(0, 0, 0, 0), QColor(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setPixelColor(0, 0, c.pixel);
        const QColor shown = LogoContrast::inked(image, ink).pixelColor(0, 0);
        // Alpha must match exactly, whereas each colour channel may differ by 2.
        EXPECT_EQ(shown.alpha(), c.shown.alpha()) << c.pixel.name(QColor::HexArgb).toStdString();
        // The colour of a fully clear pixel cannot be seen, so it is not compared.
        if (c.shown.alpha() > 0) {
            EXPECT_NEAR(shown.red(), c.shown.red(), 2) << c.pixel.name(QColor::HexArgb).toStdString();
            EXPECT_NEAR(shown.green(), c.shown.green(), 2) << c.pixel.name(QColor::HexArgb).toStdString();
            EXPECT_NEAR(shown.blue(), c.shown.blue(), 2) << c.pixel.name(QColor::HexArgb).toStdString();
        }
    }
}
