#pragma once

#include "core/AppPrefs.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

// A private home, XDG folders and preferences file per test, so everything the program keeps
// under them (RetroArch's folder, the shared saves folder, the BIOS folders) starts empty.
class PrivateHomeTest : public ::testing::Test {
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

    QTemporaryDir root;

  private:
    static constexpr const char* variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    QList<QByteArray> saved;
};
