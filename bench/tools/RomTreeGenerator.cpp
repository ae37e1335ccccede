// Writes the ROM tree of the scan benchmarks (RomTreeFixture) for the benchmark of the real
// program, which cannot include it:
//   RomTreeGenerator ROOT COUNT [--thumbs]  ROMs 0 to COUNT - 1, with a small thumbnail each
//   RomTreeGenerator ROOT --add INDEX       ROM INDEX alone; prints its path
#include "RomTreeFixture.h"
#include "media/CoverResolver.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QList>

#include <cstdio>

namespace {

// One image per system: the thumbnail cache decodes each file, whatever its bytes.
QByteArray thumbnail(int system)
{
    QImage image(320, 224, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((system * 37) % 360, 160, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Thumbs/<the system's first thumbnail folder>/<the ROM's name>.png, where the program looks.
QString thumbnailPath(const QString& root, const QString& romPath)
{
    const QString folder = CoverResolver::systemSubfolderVariations(romPath).value(0);
    return root + QStringLiteral("/Thumbs/") + folder + QLatin1Char('/') +
           QFileInfo(romPath).completeBaseName() + QStringLiteral(".png");
}

void writeThumbnails(const QString& root, int count)
{
    const QList<SystemEntry>& systems = ROMScanner::systemTable();
    QList<QByteArray> images;
    for (int s = 0; s < systems.size(); ++s)
        images.append(thumbnail(s));
    for (int i = 0; i < count; ++i) {
        const QString path = thumbnailPath(root, RomTreeFixture::romPath(root, i));
        if (i < systems.size())
            QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(images[i % systems.size()]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: %s ROOT COUNT [--thumbs] | ROOT --add INDEX\n", argv[0]);
        return 2;
    }
    const QString root = QDir(arguments[1]).absolutePath();
    if (arguments[2] == QLatin1String("--add") && arguments.size() == 4) {
        const int index = arguments[3].toInt();
        RomTreeFixture::writeRom(root, index);
        std::printf("%s\n", qPrintable(RomTreeFixture::romPath(root, index)));
        return QFileInfo::exists(RomTreeFixture::romPath(root, index)) ? 0 : 1;
    }
    bool ok = false;
    const int count = arguments[2].toInt(&ok);
    if (!ok || count < 0)
        return 2;
    RomTreeFixture::writeTree(root, count);
    if (arguments.contains(QStringLiteral("--thumbs")))
        writeThumbnails(root, count);
    return 0;
}
