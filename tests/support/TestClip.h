#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// A 64x48 video made by ffmpeg at test time (Debian package ffmpeg). It lasts five minutes, longer
// than any test waits: a preview never reaches the clip's end, where it stops, before a test has
// seen it play however loaded the machine is. Two frames a second keep it small and quick to make.
namespace TestClip {

inline bool canMake()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

// Writes the clip at `path`; false when ffmpeg is missing or fails.
inline bool make(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=64x48:rate=2"), QStringLiteral("-t"), QStringLiteral("300"),
                  QStringLiteral("-c:v"), QStringLiteral("mpeg4"), path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0 && QFileInfo(path).size() > 0;
}

} // namespace TestClip
