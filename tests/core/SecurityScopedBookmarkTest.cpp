/*
 * Checks how a chosen folder is stored under a preference key, resolved again through a cache, and
 * verified. Saving needs an existing path and drops the cached one; resolving reads the preference
 * once and then answers from the cache without touching the disk; verification does look at the
 * disk and reports its progress. The tests write to AppPrefs directly to tell the stored value
 * from the cached one.
 */
#include "core/AppPrefs.h"
#include "core/SecurityScopedBookmarkManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace Bookmarks = SecurityScopedBookmarkManager;

namespace {

const QString key = Bookmarks::romRootBookmarkKey;

class SecurityScopedBookmarkTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("prefs.conf")));
        // The cache belongs to no fixture object and outlives a test, so it is dropped before and
        // after each one.
        Bookmarks::invalidate(key);
    }
    void TearDown() override
    {
        Bookmarks::invalidate(key);
        AppPrefs::useSettingsFile({});
    }
    QString folder(const QString& name) const
    {
        const QString p = dir.filePath(name);
        QDir().mkpath(p);
        return p;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SecurityScopedBookmarkTest, SavedFolderResolvesAsItsCleanedPath)
{
    EXPECT_FALSE(Bookmarks::resolveBookmark(key)) << "nothing stored";
    // The space and the comma in the name have to come back unchanged.
    const QString roms = folder(QStringLiteral("My Games, old/ROMs"));
    // PSX is never created, so the path has to be cleaned as text, which removes "/./PSX/..",
    // before its existence is checked.
    ASSERT_TRUE(Bookmarks::saveBookmark(roms + QStringLiteral("/./PSX/../"), key));
    EXPECT_EQ(Bookmarks::resolveBookmark(key), roms);
}

TEST_F(SecurityScopedBookmarkTest, SavingReplacesTheCachedFolder)
{
    const QString first = folder(QStringLiteral("first"));
    const QString second = folder(QStringLiteral("second"));
    ASSERT_TRUE(Bookmarks::saveBookmark(first, key));
    // This resolve fills the cache that the following steps rely on.
    EXPECT_EQ(Bookmarks::resolveBookmark(key), first);

    // A resolved bookmark is cached: the stored value is not read again...
    AppPrefs::setValue(key, second);
    EXPECT_EQ(Bookmarks::resolveBookmark(key), first);
    // ...until a save (or an invalidation) drops it.
    ASSERT_TRUE(Bookmarks::saveBookmark(second, key));
    EXPECT_EQ(Bookmarks::resolveBookmark(key), second);
    AppPrefs::setValue(key, first);
    Bookmarks::invalidate(key);
    EXPECT_EQ(Bookmarks::resolveBookmark(key), first);
}

TEST_F(SecurityScopedBookmarkTest, AFolderThatDoesNotExistIsNotSaved)
{
    const QString roms = folder(QStringLiteral("roms"));
    ASSERT_TRUE(Bookmarks::saveBookmark(roms, key));
    EXPECT_FALSE(Bookmarks::saveBookmark(dir.filePath(QStringLiteral("missing")), key));
    EXPECT_FALSE(Bookmarks::saveBookmark(QString(), key));
    // Without this the next resolve could answer from the cache and would not show that the stored
    // value survived both failed saves.
    Bookmarks::invalidate(key);
    EXPECT_EQ(Bookmarks::resolveBookmark(key), roms) << "the previous bookmark stays";
}

TEST_F(SecurityScopedBookmarkTest, ResolvingNeverChecksTheDisk)
{
    const QString roms = folder(QStringLiteral("roms"));
    ASSERT_TRUE(Bookmarks::saveBookmark(roms, key));
    ASSERT_TRUE(QDir(roms).removeRecursively());
    EXPECT_EQ(Bookmarks::resolveBookmark(key), roms);
    // Verification notices the removed folder that resolving still returns.
    EXPECT_EQ(Bookmarks::verifyAndRepairBookmarks({key}, {}).value(key), false);
}

TEST_F(SecurityScopedBookmarkTest, UnusableStoredValuesDoNotResolve)
{
    // An empty text, a relative path, a number and a list: none of them is an absolute folder
    // path.
    for (const QVariant& stored :
         {QVariant(QString()), QVariant(QStringLiteral("relative/roms")), QVariant(42),
          QVariant(QStringList{QStringLiteral("/a"), QStringLiteral("/b")})}) {
        AppPrefs::setValue(key, stored);
        EXPECT_FALSE(Bookmarks::resolveBookmark(key)) << stored.toString().toStdString();
        // The default of true makes a missing entry fail the check as well.
        EXPECT_EQ(Bookmarks::verifyAndRepairBookmarks({key}, {}).value(key, true), false);
    }
    // Written past saveBookmark and without an invalidation, so it resolves only if the failures
    // above left nothing in the cache.
    AppPrefs::setValue(key, folder(QStringLiteral("roms")));
    EXPECT_TRUE(Bookmarks::resolveBookmark(key)) << "a failed resolve caches nothing";
}

TEST_F(SecurityScopedBookmarkTest, VerificationReportsEachKey)
{
    const QString readable = folder(QStringLiteral("readable"));
    // An ordinary folder; only the check passed to the verification below refuses it.
    const QString locked = folder(QStringLiteral("locked"));
    const QString gone = folder(QStringLiteral("gone"));
    const QString file = dir.filePath(QStringLiteral("file.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    ASSERT_TRUE(Bookmarks::saveBookmark(readable, QStringLiteral("a")));
    ASSERT_TRUE(Bookmarks::saveBookmark(locked, QStringLiteral("b")));
    ASSERT_TRUE(Bookmarks::saveBookmark(gone, QStringLiteral("c")));
    // Saving accepts a plain file because the path exists; it is the verification that turns it
    // down.
    ASSERT_TRUE(Bookmarks::saveBookmark(file, QStringLiteral("d")));
    // Removed only after the save, which would have refused a missing folder.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    const QString before = AppPrefs::string(QStringLiteral("a")).value();

    QList<std::pair<QString, double>> progress;
    // The last argument stands in for the reachability check, so b fails whatever its permissions
    // on disk are.
    const auto results = Bookmarks::verifyAndRepairBookmarks(
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
         QStringLiteral("none")},
        [&](const QString& message, double fraction) {
            progress.append({message, fraction});
        },
        [&](const QString& path) { return path != locked && Bookmarks::isReachableFolder(path); });

    const QHash<QString, bool> expected{{QStringLiteral("a"), true},
                                        {QStringLiteral("b"), false},
                                        {QStringLiteral("c"), false},
                                        {QStringLiteral("d"), false},
                                        {QStringLiteral("none"), false}};
    EXPECT_EQ(results, expected);
    // Each message comes before its key is checked, with the fraction index / count: the fourth of
    // five keys gives 3 / 5 = 0.6. The doubles are compared exactly, so adding up steps of 0.2
    // could fail through rounding.
    const QList<std::pair<QString, double>> expectedProgress{
        {QStringLiteral("Verificando a..."), 0.0},    {QStringLiteral("Verificando b..."), 0.2},
        {QStringLiteral("Verificando c..."), 0.4},    {QStringLiteral("Verificando d..."), 0.6},
        {QStringLiteral("Verificando none..."), 0.8}, {QStringLiteral("Completato"), 1.0}};
    EXPECT_EQ(progress, expectedProgress);
    EXPECT_EQ(AppPrefs::string(QStringLiteral("a")), before) << "verification changes nothing";
    EXPECT_FALSE(AppPrefs::contains(QStringLiteral("none")));
    // TearDown drops only the ROM root key, so the keys used here are cleared by hand.
    for (const char* k : {"a", "b", "c", "d"})
        Bookmarks::invalidate(QString::fromLatin1(k));
}

TEST_F(SecurityScopedBookmarkTest, VerificationOfNoKeysOnlyCompletes)
{
    QList<std::pair<QString, double>> progress;
    const auto results =
        Bookmarks::verifyAndRepairBookmarks({}, [&](const QString& message, double fraction) {
            progress.append({message, fraction});
        });
    EXPECT_TRUE(results.isEmpty());
    // With no keys there is no fraction to work out, and the closing message still comes once.
    EXPECT_EQ(progress, (QList<std::pair<QString, double>>{{QStringLiteral("Completato"), 1.0}}));

    progress.clear();
    const auto single =
        Bookmarks::verifyAndRepairBookmarks({key}, [&](const QString& message, double fraction) {
            progress.append({message, fraction});
        });
    // Nothing was saved under this key, yet it gets an entry with false instead of being left out.
    EXPECT_EQ(single, (QHash<QString, bool>{{key, false}}));
    EXPECT_EQ(progress,
              (QList<std::pair<QString, double>>{{QStringLiteral("Verificando roms_root_bookmark..."), 0.0},
                                                 {QStringLiteral("Completato"), 1.0}}));
}
