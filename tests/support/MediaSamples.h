#pragma once

#include <QByteArray>
#include <QList>

// Media files made in the test: real encodings from Qt's writers, and MP4/QuickTime files built
// box by box.
namespace MediaSamples {

// A noisy image (so that it does not compress below the minimum sizes), encoded as "png",
// "jpeg" or "webp".
QByteArray image(const char* format, int width, int height, quint32 seed = 1);
// The PNG grown to exactly `size` bytes by a text chunk before its end chunk.
QByteArray paddedPng(const QByteArray& png, qsizetype size);
// One PNG chunk with its length and CRC.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data);
// A PNG whose header declares width x height, with a tiny image data chunk.
QByteArray pngWithHeader(quint32 width, quint32 height);

// One box; `largeSize` writes the 64-bit size form.
QByteArray box(const QByteArray& type, const QByteArray& payload, bool largeSize = false);
QByteArray ftyp(const QByteArray& brand);
// A movie header box of a few dozen bytes.
QByteArray moov();
// ftyp, then the boxes.
QByteArray movie(const QByteArray& brand, const QList<QByteArray>& boxes);

QByteArray pdf(qsizetype size);

} // namespace MediaSamples
