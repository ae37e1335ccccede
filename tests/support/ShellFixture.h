#pragma once

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppPrefs.h"
#include "core/FileSystemActor.h"
#include "core/Game.h"
#include "core/LocalizationManager.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "library/GameLibraryManager.h"
#include "library/LibraryJsonFile.h"
#include "platform/MountTable.h"
#include "scanning/MetadataCatalog.h"
#include "scanning/ROMHashCache.h"
#include "support/EventLoop.h"
#include "support/FileTree.h"
#include "support/GameBuilder.h"
#include "support/LogRecorder.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <memory>

// Holds a full scan at its first step (the ROM root check, on a worker thread) until released,
// so tests act while a scan runs without racing it.
struct ScanGate {
    std::atomic<bool> closed = false;
    std::atomic<int> waiting = 0;
    QSemaphore released;

    void pass()
    {
        if (!closed)
            return;
        ++waiting;
        released.acquire();
        --waiting;
    }
    void open()
    {
        closed = false;
        released.release(1000);
    }
};

// What the windows need around them: private preferences, the real string tables in English,
// and a library manager environment over temporary files (its own library, backups, manifest,
// hash cache, an empty catalogue, sync hooks that count reconciliations, a counted overlay pass,
// a scan gate) with a ROM root in `roms`.
class ShellFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Events queued by earlier tests (a ROM root change starts a rescan) go nowhere.
        drainEvents();
        GameLibraryManager::resetSessionForTesting();
        AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("prefs/Zorvane.conf")));
        // The resolved ROM root bookmark is cached for the run: an earlier test's folder must
        // not stand in for this test's preferences.
        SecurityScopedBookmarkManager::invalidate(SecurityScopedBookmarkManager::romRootBookmarkKey);
        previousLocalization = LocalizationManager::replaceShared(
            new LocalizationManager(QStringLiteral(":"), {QStringLiteral("en")}));
        QDir().mkpath(roms());
    }

    void TearDown() override
    {
        gate->open();
        drainEvents();
        delete LocalizationManager::replaceShared(previousLocalization);
        AppPrefs::useSettingsFile({});
        SecurityScopedBookmarkManager::invalidate(SecurityScopedBookmarkManager::romRootBookmarkKey);
    }

    GameLibraryManager::Environment libraryEnvironment()
    {
        GameLibraryManager::Environment env;
        env.libraryPath = libraryPath();
        env.backupsDirectory = dir.filePath(QStringLiteral("Documents/Zorvane/Backups"));
        env.manifestPath = manifestPath();
        env.saveDelay = std::chrono::milliseconds(10);
        env.fileSystem = &fileSystem;
        env.catalog = &catalog;
        env.scanEnvironment.hashing = ScanHashing::cached(hashCache);
        env.scanEnvironment.mountTable = [gate = gate] {
            gate->pass();
            return MountTable::read();
        };
        env.hashing = ScanHashing::cached(hashCache);
        env.startOverlayRefresh = [] {};
        env.sync = LibrarySyncHooks::none();
        env.sync.reconcileStats = [this](const QList<Game>& games) {
            ++reconciliations;
            return games;
        };
        return env;
    }

    QString roms() const { return dir.filePath(QStringLiteral("roms")); }
    QString libraryPath() const { return dir.filePath(QStringLiteral("Documents/Zorvane/Library.json")); }
    QString manifestPath() const { return dir.filePath(QStringLiteral("support/LibraryCache.json")); }

    void configureRoot() const { AppPrefs::setValue(AppPrefs::romRootKey, roms()); }
    // A tiny ROM file in the root; returns its path.
    QString addROM(const QString& relative) const
    {
        const QString path = roms() + QLatin1Char('/') + relative;
        FileTree::write(path, "rom");
        return path;
    }
    static Game game(const QString& title, const QString& rom, const QString& system, const QString& core)
    {
        return GameBuilder()
            .titolo(title)
            .anno(1991)
            .sviluppatore(QStringLiteral("Zorvane"))
            .voto(7)
            .rom(rom)
            .core(core)
            .system(system);
    }
    void writeLibrary(const QList<Game>& games) const
    {
        FileTree::write(libraryPath(), LibraryJsonFile::encode(games));
    }

    // Saves the widget's picture beside the test programs, for review. Painting it must draw
    // every part: Qt says "Painter not active" when, say, graphics effects are nested.
    static void screenshot(QWidget& widget, const QString& name)
    {
        const LogRecorder painting;
        const QPixmap picture = widget.grab();
        EXPECT_FALSE(painting.contains(QStringLiteral("Painter not active"))) << name.toStdString();
        EXPECT_TRUE(picture.save(screenshotFile(name))) << name.toStdString();
    }

    QTemporaryDir dir;
    FileSystemActor fileSystem{[](std::chrono::milliseconds, std::function<void()> task) { task(); }};
    MetadataCatalog catalog{[] { return MetadataCatalog::Contents{}; }, std::chrono::milliseconds(0)};
    ROMHashCache hashCache{dir.filePath(QStringLiteral("support/ROMHashCache.json"))};
    std::shared_ptr<ScanGate> gate = std::make_shared<ScanGate>();
    int reconciliations = 0;
    LocalizationManager* previousLocalization = nullptr;
};
