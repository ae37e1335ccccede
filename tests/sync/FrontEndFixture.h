/*
 * Points the settings, store, journals and copies at a temporary directory and supplies a sync
 * environment on top of it. SetUp redirects the settings; a derived fixture then passes
 * environment() to the manager it tests, and a test moves time through clock and now.
 */
#pragma once

#include "SyncTestSupport.h"
#include "core/AppPrefs.h"
#include "core/Game.h"
#include "platform/SharedFolder.h"
#include "platform/SharedSavesFolder.h"
#include "support/GameBuilder.h"
#include "sync/SyncEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// The front ends over the real shared-folder preference, with the store folder and the journal
// folder in a temporary directory, faults, and a hand-driven clock.
class FrontEndFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The settings file is switched first, so that the shared path below is written to the
        // test's own file and not to the usual one.
        AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("Zorvane.conf")));
        QDir().mkpath(shared);
        AppPrefs::setValue(SharedSavesFolder::preferenceKey, shared);
        device = AppPrefs::deviceID();
    }
    void TearDown() override { AppPrefs::useSettingsFile({}); }

    // The result refers to this fixture's members, so it must not be used after the fixture is
    // gone. now is read at each call, so a test can change it midway.
    SyncEnvironment environment()
    {
        SyncEnvironment env = SyncEnvironment::standard();
        env.journalPath = [this](const QString& name) -> QString {
            return journals + QLatin1Char('/') + name;
        };
        env.copiesFolder = [this] { return copies; };
        env.fileSystem = &fs;
        env.scheduler = &clock;
        env.now = [this] { return now; };
        return env;
    }

    Game game(const QString& title, std::optional<qint64> opens = std::nullopt,
              std::optional<qint64> seconds = std::nullopt, std::optional<bool> favorite = std::nullopt) const
    {
        return GameBuilder()
            .titolo(title)
            .system(QStringLiteral("SNES"))
            .openCount(opens)
            .totalPlayTimeSeconds(seconds)
            .favorite(favorite);
    }

    // Declared first because the paths below are built from it, and members are initialised in
    // this order.
    QTemporaryDir dir;
    QString shared = dir.filePath(QStringLiteral("Nextcloud/Zorvane Saves"));
    QString journals = dir.filePath(QStringLiteral("data/Zorvane/PendingSync"));
    QString copies = dir.filePath(QStringLiteral("data/Zorvane/SyncCopies"));
    QString device;
    QDateTime now = utc("2025-03-10T12:00:00Z");
    FaultyFileSystem fs;
    ManualScheduler clock;
};
