/*
 * Makes dark logos readable on a dark background. image() resolves a name or path, loads the file
 * and, for a dark background, has the pixels classified: a mostly dark logo is lightened, or given
 * a pale halo when it also has light parts, and other logos stay as they are. Both outcomes are
 * cached per file version behind one mutex. Large images are analysed on a thread pool while the
 * caller gets the unchanged picture, with a callback when a fixed one is ready.
 */
#include "ui/LogoContrast.h"

#include <QCache>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace LogoContrast {

namespace {

constexpr qint64 maxAnalysedPixels = 16'000'000;
constexpr qint64 offThreadPixels = 1'000'000;
// The largest picture analysed, 16,000,000 pixels of 4 bytes, costs 62,500 KiB and so still fits
// this budget of 65,536.
constexpr int cacheBudgetKiB = 64 * 1024;

struct Caches {
    QMutex mutex;
    QCache<QString, QImage> fixed{cacheBudgetKiB}; // cost in KiB
    QCache<QString, bool> untouched{100'000};
};

Caches& caches()
{
    static Caches instance;
    return instance;
}

// The cache key: the file with its size and modification time, so a replaced file is new.
QString cacheKey(const QString& path)
{
    const QFileInfo info(path);
    return path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

uchar clampByte(double value)
{
    return uchar(std::clamp(std::round(value), 0.0, 255.0));
}

// Separable maximum over a square of the given radius, on every channel.
QImage maximumFilter(const QImage& image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    QImage horizontal(image.size(), image.format());
    for (int y = 0; y < h; ++y) {
        const uchar* in = image.constScanLine(y);
        uchar* out = horizontal.scanLine(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                uchar best = 0;
                for (int k = std::max(0, x - radius); k <= std::min(w - 1, x + radius); ++k)
                    best = std::max(best, in[4 * k + c]);
                out[4 * x + c] = best;
            }
    }
    // Taking the column maximum of the row maxima gives the maximum of the whole square, at 2 *
    // (2r + 1) reads a pixel instead of (2r + 1) squared.
    QImage result(image.size(), image.format());
    for (int y = 0; y < h; ++y) {
        uchar* out = result.scanLine(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                uchar best = 0;
                for (int k = std::max(0, y - radius); k <= std::min(h - 1, y + radius); ++k)
                    best = std::max(best, horizontal.constScanLine(k)[4 * x + c]);
                out[4 * x + c] = best;
            }
    }
    return result;
}

// One box blur pass along rows (transposed on the way out), clamped at the edges.
QImage boxPassTransposed(const QImage& image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    QImage out(h, w, image.format());
    const int window = 2 * radius + 1;
    for (int y = 0; y < h; ++y) {
        const uchar* in = image.constScanLine(y);
        for (int c = 0; c < 4; ++c) {
            // The first window, centred on x = 0, reads the edge pixel again for each place left
            // of the image, so it holds a full `window` of samples.
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += in[4 * std::clamp(k, 0, w - 1) + c];
            for (int x = 0; x < w; ++x) {
                // Adding half the window rounds to nearest: with a window of 3, a sum of 8 gives 9
                // / 3 = 3, not 2.
                out.scanLine(x)[4 * y + c] = uchar((sum + window / 2) / window);
                sum += in[4 * std::min(x + radius + 1, w - 1) + c] - in[4 * std::max(x - radius, 0) + c];
            }
        }
    }
    return out;
}

// Three box passes each way approximate a Gaussian of the given radius (its deviation).
QImage gaussianBlur(const QImage& image, double sigma)
{
    // The box width whose three passes match the deviation is the square root of 4 * sigma squared
    // + 1, and the radius is half of it: a sigma of 3 gives 6.08, so a radius of 3.
    const int radius = std::max(1, int(std::round(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0)));
    QImage result = image;
    for (int pass = 0; pass < 3; ++pass)
        result = boxPassTransposed(boxPassTransposed(result, radius), radius);
    return result;
}

QImage loadFile(const QString& path)
{
    QImageReader reader(path);
    // The limit is in megabytes; a file that needs more is not read and gives a null image.
    reader.setAllocationLimit(256);
    return reader.read();
}

} // namespace

std::optional<QString> resolve(const QString& pathOrName)
{
    if (pathOrName.isEmpty())
        return std::nullopt;
    // Only the user's own home is expanded: ~/a.png works, ~other/a.png is refused.
    if (pathOrName.startsWith(QLatin1Char('~'))) {
        if (pathOrName != QStringLiteral("~") && !pathOrName.startsWith(QStringLiteral("~/")))
            return std::nullopt;
        return QDir::homePath() + pathOrName.mid(1);
    }
    // Relative paths and resource paths are refused; whether an accepted path exists shows only
    // when it is loaded.
    if (pathOrName.contains(QLatin1Char('/')))
        return QDir::isAbsolutePath(pathOrName) && !pathOrName.startsWith(QLatin1Char(':'))
                   ? std::optional<QString>(QDir::cleanPath(pathOrName))
                   : std::nullopt;
    for (const QString& suffix : {QStringLiteral(".png"), QStringLiteral(".svg")}) {
        const QString resource = QStringLiteral(":/Logos/") + pathOrName + suffix;
        if (QFile::exists(resource))
            return resource;
    }
    return std::nullopt;
}

// The pixel is premultiplied, so dividing by alpha recovers the colour: 64 at alpha 128 is 0.5.
// Alpha must not be 0; the callers here skip such pixels.
std::pair<double, double> lightnessAndSaturation(const uchar* pixel, int alpha)
{
    const double a = alpha;
    const double r = std::min(pixel[0] / a, 1.0);
    const double g = std::min(pixel[1] / a, 1.0);
    const double b = std::min(pixel[2] / a, 1.0);
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    const double lightness = (high + low) / 2;
    const double spread = high - low;
    // Black and white have a spread of 0 and a divisor of 0 too, so they must not reach the
    // division.
    const double saturation = spread == 0 ? 0 : spread / (1 - std::abs(2 * lightness - 1));
    return {lightness, saturation};
}

// Acts on logos with more than 10 % transparent pixels whose opaque pixels are more than 45 %
// dark; everything else returns nothing, which image() takes as a logo to leave alone.
std::optional<QImage> lightenedIfDark(const QImage& source)
{
    const qint64 w = source.width();
    const qint64 h = source.height();
    if (w < 1 || h < 1 || w * h > maxAnalysedPixels)
        return std::nullopt;
    QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt;

    qint64 transparent = 0, opaque = 0, dark = 0, light = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int a = line[4 * x + 3];
            if (a <= 15) {
                ++transparent;
            } else if (a >= 160) {
                ++opaque;
                const auto [l, s] = lightnessAndSaturation(line + 4 * x, a);
                if (l < 0.35 && s < 0.35)
                    ++dark;
                else if (l > 0.75 && s < 0.35)
                    ++light;
            }
        }
    }
    if (opaque == 0)
        return std::nullopt;
    if (!(double(transparent) / double(w * h) > 0.10 && double(dark) / double(opaque) > 0.45))
        return std::nullopt;
    // Lightening the dark parts would blend them into the light ones, as with white letters on a
    // black shape, so such a logo keeps its colours and gets a halo.
    if (double(light) / double(opaque) > 0.08)
        return outlined(image);

    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            uchar* pixel = line + 4 * x;
            const int a = pixel[3];
            if (a == 0)
                continue;
            const auto [l, s] = lightnessAndSaturation(pixel, a);
            // Lightness is flipped and multiplied by alpha to stay premultiplied: an opaque grey
            // of 51 becomes 204. Very dark colours lose their hue, so 0, 0, 80 becomes a grey of
            // 215.
            if ((l < 0.6 && s < 0.35) || l < 0.2)
                pixel[0] = pixel[1] = pixel[2] = clampByte((1 - l) * a);
        }
    }
    return image;
}

// Recolours only the light, nearly grey pixels and keeps their alpha; the ink's own alpha is
// ignored.
QImage inked(const QImage& source, const QColor& ink)
{
    QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QColor rgb = ink.toRgb();
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            uchar* pixel = line + 4 * x;
            const int a = pixel[3];
            if (a == 0)
                continue;
            const auto [l, s] = lightnessAndSaturation(pixel, a);
            if (l > 0.75 && s < 0.35) {
                pixel[0] = clampByte(rgb.red() * a / 255.0);
                pixel[1] = clampByte(rgb.green() * a / 255.0);
                pixel[2] = clampByte(rgb.blue() * a / 255.0);
            }
        }
    }
    return image;
}

QImage outlined(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // Scales with the longer side: 550 px gives 5, and anything under 440 px gives 3.
    const int radius = std::max(std::max(image.width(), image.height()) / 110, 3);
    QImage silhouette(image.size(), image.format());
    for (int y = 0; y < image.height(); ++y) {
        const uchar* in = image.constScanLine(y);
        uchar* out = silhouette.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const uchar a = in[4 * x + 3];
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = clampByte(0.95 * a);
            out[4 * x + 3] = a;
        }
    }
    // The widened silhouette is blurred into a pale halo; the image gets no larger, so the halo is
    // cut at its borders.
    const QImage halo = gaussianBlur(maximumFilter(silhouette, radius), radius / 3.0);
    QImage result(image.size(), image.format());
    for (int y = 0; y < image.height(); ++y) {
        const uchar* src = image.constScanLine(y);
        const uchar* under = halo.constScanLine(y);
        uchar* out = result.scanLine(y);
        for (int i = 0; i < 4 * image.width(); i += 4) {
            const double keep = 1.0 - src[i + 3] / 255.0;
            for (int c = 0; c < 4; ++c)
                out[i + c] = clampByte(src[i + c] + under[i + c] * keep);
        }
    }
    return result;
}

std::optional<QImage> image(const QString& pathOrName, bool darkBackground,
                            std::function<void(const QImage&)> ready)
{
    const std::optional<QString> path = resolve(pathOrName);
    if (!path)
        return std::nullopt;
    const QImage loaded = loadFile(*path);
    if (loaded.isNull())
        return std::nullopt;
    if (!darkBackground)
        return loaded;

    const QString key = cacheKey(*path);
    {
        QMutexLocker lock(&caches().mutex);
        // Copied while the lock is held, since an insertion on another thread may evict and delete
        // the cached image.
        if (const QImage* fixed = caches().fixed.object(key))
            return *fixed;
        if (caches().untouched.contains(key))
            return loaded;
    }
    const auto analyse = [key](const QImage& source) {
        // The pixel work runs before the lock is taken, so two threads may analyse the same file;
        // the later insertion then replaces the earlier.
        std::optional<QImage> fixed = lightenedIfDark(source);
        QMutexLocker lock(&caches().mutex);
        if (fixed)
            caches().fixed.insert(key, new QImage(*fixed),
                                  int(std::max<qint64>(1, fixed->sizeInBytes() / 1024)));
        else
            caches().untouched.insert(key, new bool(true));
        return fixed;
    };
    if (qint64(loaded.width()) * loaded.height() <= offThreadPixels) {
        const std::optional<QImage> fixed = analyse(loaded);
        return fixed ? *fixed : loaded;
    }
    // The task holds its own copy of the image and the callback. The callback runs later in the
    // application object's thread, and only when the logo was changed.
    QThreadPool::globalInstance()->start([analyse, loaded, ready = std::move(ready)] {
        const std::optional<QImage> fixed = analyse(loaded);
        if (fixed && ready)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [ready, image = *fixed] { ready(image); },
                Qt::QueuedConnection);
    });
    return loaded;
}

// An analysis still running can add its result after this.
void clearCache()
{
    QMutexLocker lock(&caches().mutex);
    caches().fixed.clear();
    caches().untouched.clear();
}

} // namespace LogoContrast
