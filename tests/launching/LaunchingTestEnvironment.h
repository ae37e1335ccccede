#pragma once

// A private home, XDG folders and preferences file per test, so RetroArch's folder, the shared
// saves folder and the preferences all start empty.
#include "core/AppPrefs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

class LaunchingTestEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char* name : variables)
            saved.append(qgetenv(name));
        qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("data"))));
        AppPrefs::useSettingsFile(path(QStringLiteral("prefs/Zorvane.conf")));
    }

    void TearDown() override
    {
        AppPrefs::useSettingsFile({});
        for (int i = 0; i < saved.size(); ++i)
            qputenv(variables[i], saved[i]);
    }

    QString path(const QString& relative) const { return root.filePath(relative); }

    static void writeFile(const QString& file, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }

    static void writeSized(const QString& file, qint64 size) { writeFile(file, QByteArray(size, 'x')); }

    static QByteArray readFile(const QString& file)
    {
        QFile in(file);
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

    QTemporaryDir root;

private:
    static constexpr const char* variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    QList<QByteArray> saved;
};
