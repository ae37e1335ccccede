#pragma once

#include "support/ShellFixture.h"

#include <QByteArray>
#include <QFile>
#include <QKeyEvent>
#include <QList>
#include <QPointer>

// The windows' surroundings (English tables, private preferences) with a private home and XDG
// folders per test, so RetroArch's folder, the shared folder and the BIOS folders start empty.
class InstallWindowsFixture : public ShellFixture {
  protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        for (const char* name : variables)
            saved.append(qgetenv(name));
        qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    }

    void TearDown() override
    {
        for (int i = 0; i < saved.size(); ++i)
            qputenv(variables[i], saved[i]);
        ShellFixture::TearDown();
    }

    LocalizationManager& localization() { return LocalizationManager::shared(); }

    // Whether the object is deleted, once the deletions asked for so far have run.
    template <typename T> static bool gone(const QPointer<T>& object)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return object.isNull();
    }

  private:
    static constexpr const char* variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    QList<QByteArray> saved;
};
