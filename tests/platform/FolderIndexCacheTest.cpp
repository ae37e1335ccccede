#include "platform/FolderIndexCache.h"

#include <gtest/gtest.h>

#include <QMap>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Threads that ask for the same folders at once (a scan's workers reaching a new system folder
// together) share one listing of each: listing a folder of thousands of files once per thread
// made the scan list each folder eight times.
TEST(FolderIndexCacheTest, ThreadsAskingAtOnceShareOneListingPerFolder)
{
    constexpr int threads = 8;
    const QStringList folders{QStringLiteral("/roms/Thumbs/SNES"), QStringLiteral("/roms/Thumbs/NES")};
    std::mutex lock;
    std::condition_variable changed;
    int entered = 0;
    QMap<QString, int> listings;
    FolderIndexCache cache([&](const QString& path) -> std::optional<QList<FolderIndex::Entry>> {
        std::unique_lock held(lock);
        ++listings[path];
        // Each listing lasts until every thread has asked: a cache that lists per thread lists
        // again meanwhile.
        changed.wait(held, [&] { return entered == threads; });
        return QList<FolderIndex::Entry>{
            {path.section(QLatin1Char('/'), -1) + QStringLiteral(".png"), false}};
    });

    std::vector<std::thread> workers;
    std::vector<QStringList> found(threads);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            {
                std::lock_guard held(lock);
                ++entered;
            }
            changed.notify_all();
            for (const QString& folder : folders)
                found[std::size_t(t)]
                    << cache.open(folder)
                           .find(folder.section(QLatin1Char('/'), -1) + QStringLiteral(".png"))
                           .value_or(QString());
        });
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_EQ(listings.value(folders[0]), 1);
    EXPECT_EQ(listings.value(folders[1]), 1);
    for (const QStringList& names : found)
        EXPECT_EQ(names, (QStringList{QStringLiteral("SNES.png"), QStringLiteral("NES.png")}));
}

// A folder that cannot be listed is remembered as such, not listed again by every lookup.
TEST(FolderIndexCacheTest, AnUnlistableFolderIsAskedOnce)
{
    int listings = 0;
    FolderIndexCache cache([&](const QString&) -> std::optional<QList<FolderIndex::Entry>> {
        ++listings;
        return std::nullopt;
    });
    EXPECT_FALSE(cache.open(QStringLiteral("/nowhere")).find(QStringLiteral("a.png")));
    EXPECT_FALSE(cache.open(QStringLiteral("/nowhere")).find(QStringLiteral("a.png")));
    EXPECT_EQ(listings, 1);
}
