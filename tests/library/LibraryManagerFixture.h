#pragma once

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppPrefs.h"
#include "core/FileSystemActor.h"
#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "library/LibraryJsonFile.h"
#include "scanning/MetadataCatalog.h"
#include "scanning/ROMHashCache.h"
#include "support/FaultyFileSystem.h"
#include "support/FileTree.h"
#include "support/QStringPrinter.h"
#include "support/TaskRunner.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

// A library manager over temporary files: its own library, backups, manifest, hash cache,
// an empty catalogue, recording sync hooks, and a ROM root in `roms` when one is configured.
class LibraryManagerFixture : public ::testing::Test {
  public:
    struct Event {
        QString name;
        QVariantMap payload;
    };

    void SetUp() override
    {
        // Events queued by earlier tests (a ROM root change starts a rescan) go nowhere.
        drainEvents();
        GameLibraryManager::resetSessionForTesting();
        AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("prefs.conf")));
        previousLocalization = LocalizationManager::replaceShared(
            new LocalizationManager(localizationRoot(), QStringList{QStringLiteral("en")}));

        env.libraryPath = dir.filePath(QStringLiteral("Documents/Zorvane/Library.json"));
        env.backupsDirectory = dir.filePath(QStringLiteral("Documents/Zorvane/Backups"));
        env.manifestPath = dir.filePath(QStringLiteral("support/LibraryCache.json"));
        env.saveDelay = std::chrono::milliseconds(10);
        env.fileSystem = &fileSystem;
        env.files = &files;
        env.catalog = &catalog;
        env.scanEnvironment.hashing = ScanHashing::cached(hashCache);
        env.hashing = ScanHashing::cached(hashCache);
        env.startOverlayRefresh = [this] { ++overlayRefreshes; };
        env.sync = LibrarySyncHooks::none();
        // Counts the attempt before failWrites is looked at, so failed writes count too. A failing
        // write returns a default outcome and leaves the disk untouched; otherwise the real writer
        // runs.
        env.writeLibrary = [this](const QList<Game>& games, const QString& path, const QString& backups,
                                  const QDateTime& now) {
            ++writes;
            if (failWrites)
                return LibrarySaveOutcome{};
            return GameLibraryManager::writeLibraryToDisk(games, path, backups, now);
        };
        for (const QString& name :
             {AppEvent::scanProgressUpdate, AppEvent::metadataUpdateCompleted, AppEvent::romsCleanedUp})
            tokens.push_back(AppEventBus::observe(name, [this, name](const QVariantMap& payload) {
                events.append({name, payload});
            }));
    }

    // The manager goes first, while the strings and settings it was made with are still installed.
    // Putting the previous localization back returns the one SetUp installed, which is deleted
    // here.
    void TearDown() override
    {
        manager.reset();
        delete LocalizationManager::replaceShared(previousLocalization);
        AppPrefs::useSettingsFile({});
    }

    // String tables whose notices show their key and arguments.
    QString localizationRoot()
    {
        const QString root = dir.filePath(QStringLiteral("strings"));
        FileTree::write(root + QStringLiteral("/Localizations/en.json"),
                        R"({"library_recovered_notice": "recovered|%@|%@|%lld",
                            "library_corrupt_no_backup": "corrupt|%@",
                            "library_unreadable_notice": "unreadable|%@"})");
        return root;
    }

    // A second call builds the new manager before the old one is destroyed, so both exist for a
    // moment, and references from the first call are dead afterwards.
    GameLibraryManager& makeManager()
    {
        manager = std::make_unique<GameLibraryManager>(env);
        return *manager;
    }

    void configureRoot() { AppPrefs::setValue(AppPrefs::romRootKey, roms.root()); }

    void writeLibrary(const QList<Game>& games) const
    {
        FileTree::write(env.libraryPath, LibraryJsonFile::encode(games));
    }
    void writeSnapshot(const QString& stamp, const QList<Game>& games) const
    {
        FileTree::write(env.backupsDirectory + QStringLiteral("/Library-") + stamp + QStringLiteral(".json"),
                        LibraryJsonFile::encode(games));
    }
    // A file that does not parse gives an empty list, the same as a library without games.
    QList<Game> onDisk() const
    {
        return gamesFromJsonData(FileTree::read(env.libraryPath)).value_or(QList<Game>());
    }

    // A failed ASSERT leaves this helper but not the test that called it, which runs on unless it
    // checks for a fatal failure.
    void load()
    {
        const auto outcome = runTask(manager->loadUnifiedLibraryAsync());
        ASSERT_TRUE(outcome->done);
    }
    void scan()
    {
        const auto outcome = runTask(manager->scanROMsAsync(), 30000);
        ASSERT_TRUE(outcome->done);
    }
    // Lets the debounced save run.
    void settle()
    {
        processEventsUntil([this] { return !manager->saveIsPending(); });
        drainEvents();
    }

    QList<Event> eventsNamed(const QString& name) const
    {
        QList<Event> found;
        for (const Event& e : events)
            if (e.name == name)
                found.append(e);
        return found;
    }

    // Declared before hashCache, whose initializer already asks it for a path.
    QTemporaryDir dir;
    TempTree roms;
    // Runs each scheduled task at once and ignores the delay asked for.
    FileSystemActor fileSystem{[](std::chrono::milliseconds, std::function<void()> task) { task(); }};
    FaultyFileSystem files;
    MetadataCatalog catalog{[] { return MetadataCatalog::Contents{}; }, std::chrono::milliseconds(0)};
    ROMHashCache hashCache{dir.filePath(QStringLiteral("support/ROMHashCache.json"))};
    GameLibraryManager::Environment env;
    std::unique_ptr<GameLibraryManager> manager;
    LocalizationManager* previousLocalization = nullptr;
    std::vector<ObservationToken> tokens;
    QList<Event> events;
    // Atomic so that the count stays right when the writer is called from another thread.
    std::atomic<int> writes = 0;
    bool failWrites = false;
    int overlayRefreshes = 0;
};
