/*
 * Checks how the configured shared folder is judged: available, absent, or on a volume that is not
 * mounted. The preference is stored, read back and weighed against a mount table given as text and
 * a substitute file system, so no real volume is needed. `SharedFolder::path` reports the location
 * and `SharedSavesFolder::prepare` gives the folder to write to; the tests require the two to
 * agree. The last test puts a store coordinator on top, to show that changes wait while a share is
 * away and reach it when it returns.
 */
#include "platform/SharedFolder.h"
#include "SyncTestSupport.h"
#include "core/AppPrefs.h"
#include "platform/SharedFolderMount.h"
#include "platform/SharedSavesFolder.h"
#include "sync/FavoritesOperation.h"
#include "sync/SyncStoreCoordinator.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Holds the temporary folder, a mount table and a file system shared by the tests; `locate` sends
// a configured value through the preference to the resulting location.
class SharedFolderTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Preferences go to a file in the temporary folder, so the settings of whoever runs the
        // tests stay untouched.
        AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("Zorvane.conf")));
        // This file lies outside the temporary folder and would outlast a test. Removing it keeps
        // what one test learned about mounts from deciding the next.
        QFile::remove(SharedFolderMount::defaultFile());
    }
    void TearDown() override { AppPrefs::useSettingsFile({}); }

    // Stores the value and reads it back through `AppPrefs`, the way the program gets it, so
    // blanks and slashes around a path are part of what is tested.
    SharedFolder::Location locate(const QString& configured)
    {
        AppPrefs::setValue(SharedSavesFolder::preferenceKey, configured);
        return SharedFolder::path(AppPrefs::sharedSavesPath(), tables, files);
    }

    QTemporaryDir dir;
    // The first text has the form of Linux's mountinfo, where \040 is the octal escape for a
    // space: the second entry is mounted at "/media/ann/My Share". The second text has the form of
    // fstab and lists /mnt/backup, which is missing from the first and so is known but not
    // mounted.
    MountTable tables =
        MountTable::fromText("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "40 22 0:35 / /media/ann/My\\040Share rw shared:20 - cifs //nas/share rw\n"
                             "41 22 0:36 / /mnt/nas/zorvane rw shared:21 - nfs nas:/z rw\n",
                             "# comment\n/dev/sdb1 /mnt/backup ext4 defaults 0 2\n");
    FaultyFileSystem files;
};

} // namespace

TEST_F(SharedFolderTest, UnsetOrBlankPreferenceGivesTheDefaultFolderEvenBeforeItExists)
{
    // A value of blanks counts as unset. The default folder is reported as available without being
    // there, since the program may create that one itself.
    for (const QString& value : {QString(), QStringLiteral("   ")}) {
        const auto location = locate(value);
        EXPECT_FALSE(location.configured);
        EXPECT_TRUE(location.available());
        EXPECT_TRUE(location.path.endsWith(QStringLiteral("/Zorvane/Zorvane Saves")))
            << location.path.toStdString();
        EXPECT_EQ(location.path, SharedSavesFolder::path(AppPrefs::sharedSavesPath()));
    }
}

TEST_F(SharedFolderTest, ConfiguredFolderAvailability)
{
    const QString existing = dir.filePath(QStringLiteral("Sync/Zorvane"));
    QDir().mkpath(existing);
    writeFile(dir.filePath(QStringLiteral("file")), "x");
    // Gives the folder under /mnt an entry. Empty, it would look like the mount point of a volume
    // that is away, and the last case would be `notMounted`.
    files.addFolder(QStringLiteral("/mnt/elsewhere"), {QStringLiteral("other")});
    using A = SharedFolder::Availability;
    struct Case {
        QString configured;
        A availability;
    };
    // The same missing path can mean two things. Under a volume folder with nothing mounted it is
    // `notMounted`; with its volume mounted, as for "/media/ann/My Share", it is `absent`. The
    // second case adds blanks and a closing slash, which must not matter.
    const std::vector<Case> cases{
        {existing, A::available},
        {" " + existing + "/ ", A::available},
        {dir.filePath(QStringLiteral("Sync/Gone")), A::absent},
        {dir.filePath(QStringLiteral("file")), A::notAFolder},
        {QStringLiteral("relative/folder"), A::notAbsolute},
        // Removable and network volumes whose mount point is not mounted.
        {QStringLiteral("/media/ann/USB/Zorvane"), A::notMounted},
        {QStringLiteral("/run/media/ann/USB"), A::notMounted},
        {QStringLiteral("/Volumes/Disk/Zorvane"), A::notMounted},
        {QStringLiteral("/mnt/backup/Zorvane"), A::notMounted}, // listed in fstab
        // Mounted ones fall through to the existence check (these paths do not exist here).
        {QStringLiteral("/media/ann/My Share/Zorvane"), A::absent},
        {QStringLiteral("/mnt/nas/zorvane/saves"), A::absent},
        // A plain folder under /mnt, neither in fstab nor empty, is no volume.
        {QStringLiteral("/mnt/elsewhere/Zorvane"), A::absent},
    };
    for (const Case& c : cases) {
        const auto location = locate(c.configured);
        EXPECT_TRUE(location.configured);
        EXPECT_EQ(location.availability, c.availability) << c.configured.toStdString();
        // The problem text is empty exactly when the folder is available. Otherwise it has to
        // contain the path, so a message tells the user which folder is meant.
        EXPECT_EQ(location.problem().isEmpty(), c.availability == A::available);
        if (c.availability != A::available) {
            EXPECT_TRUE(location.problem().contains(location.path)) << location.problem().toStdString();
        }
    }
}

TEST_F(SharedFolderTest, ReadingItCreatesNothing)
{
    const QString configured = dir.filePath(QStringLiteral("Sync/Zorvane"));
    // Looking up a location is a pure question: neither the folder nor its parent may appear on
    // disk. An empty folder made here could later pass for the real share.
    locate(configured);
    EXPECT_FALSE(QFileInfo::exists(configured));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Sync"))));
}

TEST_F(SharedFolderTest, AnEmptyMountPointOrAnUnreadableMountTableIsNeverWrittenTo)
{
    // The mount point of an unplugged disk is still there, empty.
    const QString share = QStringLiteral("/media/ann/USB/Zorvane");
    // Both the mount point and the folder inside it exist in every case. Existence therefore
    // proves nothing, and the mount table alone must decide.
    files.addFolder(QStringLiteral("/media/ann/USB"), {QStringLiteral("Zorvane")});
    files.addFolder(share);
    AppPrefs::setValue(SharedSavesFolder::preferenceKey, share);
    const MountTable plugged =
        MountTable::fromText("40 22 0:35 / /media/ann/USB rw - vfat /dev/sdc1 rw\n", {});
    const QString missingTable = dir.filePath(QStringLiteral("no-mountinfo"));
    // `prepared` is the folder `prepare` should return, or nothing when writing is to be refused.
    // An unreadable table counts as not mounted: without proof that the volume is there, files
    // could land on the local disk beneath it.
    const struct {
        const char* name;
        MountTable mounts;
        std::optional<QString> prepared;
    } cases[] = {
        {"mounted", plugged, share},
        {"not mounted", tables, std::nullopt},
        {"mount table unreadable", MountTable::read(missingTable, missingTable), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SharedSavesFolder::prepare(AppPrefs::sharedSavesPath(), c.mounts, files), c.prepared);
        // Both functions get the same table and must reach the same verdict, or one part of the
        // program would write where another reports a problem.
        const auto location = SharedFolder::path(AppPrefs::sharedSavesPath(), c.mounts, files);
        EXPECT_EQ(location.available(), c.prepared.has_value());
        if (!c.prepared) {
            EXPECT_EQ(location.availability, SharedFolder::Availability::notMounted);
            EXPECT_TRUE(location.problem().contains(share)) << location.problem().toStdString();
        }
    }
    // Outside the volume folders an unreadable table changes nothing.
    const QString local = dir.filePath(QStringLiteral("Sync"));
    QDir().mkpath(local);
    AppPrefs::setValue(SharedSavesFolder::preferenceKey, local);
    // A local folder does not depend on a mount, so a missing table must not stop syncing there.
    EXPECT_EQ(SharedSavesFolder::prepare(AppPrefs::sharedSavesPath(), MountTable::unreadable(), files),
              local);
}

// A share mounted on a folder of its own, outside the volume folders: once it is unmounted, the
// empty folder left behind receives nothing, after a restart too, and the share takes the
// changes again when it is back.
TEST_F(SharedFolderTest, AShareOnAFolderOfItsOwnReceivesNothingWhileUnmounted)
{
    using namespace std::chrono_literals;
    const QString share = dir.filePath(QStringLiteral("nas"));
    QDir().mkpath(share);
    AppPrefs::setValue(SharedSavesFolder::preferenceKey, share);
    // Both tables have the root file system. Unmounting removes just the share's own line, so its
    // path then looks like a plain folder on the root.
    const QByteArray root = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    const MountTable mounted = MountTable::fromText(
        root + "50 22 0:40 / " + QFile::encodeName(share) + " rw - cifs //nas/z rw\n", {});
    const MountTable unmounted = MountTable::fromText(root, {});
    // The location function reads through this pointer at each call, so pointing it at the other
    // table mounts or unmounts the share under a running coordinator.
    const MountTable* table = &mounted;
    ManualScheduler clock;
    // Builds a coordinator on the same files and clock; calling it again stands for a restart.
    // With a delay of zero a change is written at the next clock step, even one of 0 ms.
    const auto start = [&] {
        SyncStoreCoordinator<FavoritesStore, FavoritesOperation>::Setup setup;
        setup.location = [&] {
            const auto location = SharedFolder::path(AppPrefs::sharedSavesPath(), *table, files);
            return SyncStoreLocation{location.path + QStringLiteral("/favorites.json"), location.problem()};
        };
        setup.debounce = 0ms;
        setup.fileSystem = &files;
        setup.scheduler = &clock;
        return std::make_unique<SyncStoreCoordinator<FavoritesStore, FavoritesOperation>>(std::move(setup));
    };
    auto coordinator = start();
    coordinator->mutate({FavoritesOperation::Set{QStringLiteral("a"), true}});
    clock.advance(0ms);
    // The first write happens with the share mounted. This is the chance to learn that the folder
    // is a mount point, as the later table gives no sign of it.
    ASSERT_EQ(fileNames(share), QStringList{QStringLiteral("favorites.json")});

    // Unmounted: the share's files go with it, its empty mount point stays.
    const QByteArray onTheShare = readFile(share + QStringLiteral("/favorites.json"));
    QFile::remove(share + QStringLiteral("/favorites.json"));
    table = &unmounted;
    // The first round keeps the running coordinator, the second replaces it. Ten seconds leave
    // time for retries, and the folder must still be empty after them.
    for (int run = 0; run < 2; ++run) { // before and after a restart
        SCOPED_TRACE(run);
        if (run > 0)
            coordinator = start();
        coordinator->mutate({FavoritesOperation::Set{QStringLiteral("b%1").arg(run), true}});
        clock.advance(10s);
        EXPECT_EQ(fileNames(share), QStringList());
        EXPECT_EQ(SharedSavesFolder::prepare(AppPrefs::sharedSavesPath(), unmounted, files), std::nullopt);
        EXPECT_EQ(SharedFolder::path(AppPrefs::sharedSavesPath(), unmounted, files).availability,
                  SharedFolder::Availability::notMounted);
    }

    table = &mounted;
    // Puts back the share's own file before the next change, so that the waiting changes are
    // merged into it and not into an empty store.
    writeFile(share + QStringLiteral("/favorites.json"), onTheShare);
    EXPECT_EQ(SharedSavesFolder::prepare(AppPrefs::sharedSavesPath(), mounted, files), share);
    coordinator->mutate({FavoritesOperation::Set{QStringLiteral("c"), true}});
    clock.advance(0ms);
    const auto stored = SyncStoreIO::read<FavoritesStore>(share + QStringLiteral("/favorites.json"), files);
    ASSERT_TRUE(stored.value);
    // The three come by different ways: "a" from the file put back, "b1" from a change made while
    // the share was away, and "c" from the one made after its return.
    EXPECT_TRUE(stored.value->favorites.contains(QStringLiteral("a")));
    EXPECT_TRUE(stored.value->favorites.contains(QStringLiteral("b1")));
    EXPECT_TRUE(stored.value->favorites.contains(QStringLiteral("c")));
}
