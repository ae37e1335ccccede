/*
 * Writes, reads and compares files for tests on top of the private home from its base class; two
 * snapshots of a folder can be compared to show what an action changed.
 */
#pragma once

#include "support/PrivateHomeTest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

// The private home of every launching test, with file helpers.
class LaunchingTestEnvironment : public PrivateHomeTest {
  protected:
    static void writeFile(const QString& file, const QByteArray& bytes)
    {
        // A failed ASSERT leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }

    static void writeSized(const QString& file, qint64 size) { writeFile(file, QByteArray(size, 'x')); }

    static QByteArray readFile(const QString& file)
    {
        QFile in(file);
        // An unreadable file and an empty one give the same result.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Every file below a folder with its bytes, by relative path.
    static QMap<QString, QByteArray> snapshot(const QString& folder)
    {
        QMap<QString, QByteArray> files;
        const QDir base(folder);
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            files.insert(base.relativeFilePath(file), readFile(file));
        }
        return files;
    }
};
