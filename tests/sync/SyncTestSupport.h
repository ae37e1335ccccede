/*
 * Small helpers shared by the sync tests: they put bytes on disk, read them back, list a folder
 * and make fixed UTC times.
 */
#pragma once

#include "support/FaultyFileSystem.h"
#include "support/ManualScheduler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <chrono>
#include <functional>

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    // Makes the parent folders, since opening a file for writing does not.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

inline QByteArray readFile(const QString& path)
{
    // A file that cannot be opened reads as empty, the same as one of zero bytes.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The file names in a folder, sorted.
inline QStringList fileNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

inline QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}
