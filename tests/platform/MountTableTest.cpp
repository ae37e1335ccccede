/*
 * Checks how MountTable decides whether a path lies on a disk or share that isn't mounted at
 * present. Most tests build the table from fixed mountinfo and fstab text and pair it with a
 * FaultyFileSystem that answers for the folders, so the machine's own mounts have no influence.
 * Volume folders such as /media or /mnt are judged by the path, the table and, in some cases, the
 * folder's contents. Shares elsewhere are judged by the mount point that held the path earlier, or
 * by fstab. One test also reads files from disk and the system's real table.
 */
#include "platform/MountTable.h"
#include "support/FaultyFileSystem.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>

namespace {

// The mount point is the fifth field. A space in it is written as the octal escape \040; the
// doubled backslash puts that escape into the text literally, for the parser to undo.
const QByteArray kMountinfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 8:17 / /media/anna/My\\040Disk rw,nosuid,nodev shared:2 - vfat /dev/sdb1 rw\n"
    "41 22 8:33 / /run/media/bob/GAMES rw shared:3 - exfat /dev/sdc1 rw\n"
    "42 22 0:50 / /mnt/nas rw shared:4 - nfs4 server:/export rw\n"
    "43 22 0:51 / /mnt/share/saves rw shared:5 - cifs //nas/saves rw\n";

// The mount point is the second field. Tabs, double spaces, a comment and an empty line are mixed
// in, so splitting at single spaces would not do.
const QByteArray kFstab = "# <file system> <mount point> <type> <options> <dump> <pass>\n"
                          "UUID=1234\t/\text4\terrors=remount-ro 0 1\n"
                          "\n"
                          "server:/roms  /mnt/roms   nfs  noauto,user 0 0\n"
                          "LABEL=Backup /mnt/back\\040up ext4 noauto 0 2\n";

} // namespace

// The root is found from the path alone: one name below /mnt or /Volumes, but two below /media and
// /run/media, where a user's folder comes first. Thus /media/anna is not yet a volume. Doubled
// slashes are collapsed, case counts, a relative path has no root, and neither has one that climbs
// out of the volume with "..".
TEST(MountTable, VolumeRoots)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {"/media/anna/USB/roms/PSX/a.chd", QStringLiteral("/media/anna/USB")},
        {"/media/anna/USB", QStringLiteral("/media/anna/USB")},
        {"/media/anna", std::nullopt},
        {"/run/media/bob/GAMES/NES/a.nes", QStringLiteral("/run/media/bob/GAMES")},
        {"/run/media/bob", std::nullopt},
        {"/mnt/nas/roms/a.zip", QStringLiteral("/mnt/nas")},
        {"/mnt", std::nullopt},
        {"/Volumes/External/roms/a.zip", QStringLiteral("/Volumes/External")},
        {"/volumes/External/roms/a.zip", std::nullopt},
        {"/home/anna/roms/a.zip", std::nullopt},
        {"media/anna/USB/a.zip", std::nullopt},
        {"/media/anna/USB/../../../home/a.zip", std::nullopt},
        {"//media//anna//USB//a.zip", QStringLiteral("/media/anna/USB")},
    };
    for (const auto& [path, root] : cases)
        EXPECT_EQ(MountTable::volumeRoot(path), root) << path.toStdString();
}

TEST(MountTable, ParsesMountinfoAndFstabWithEscapes)
{
    const MountTable table = MountTable::fromText(kMountinfo, kFstab);
    EXPECT_TRUE(table.isMounted("/"));
    EXPECT_TRUE(table.isMounted("/media/anna/My Disk"));
    EXPECT_TRUE(table.isMounted("/run/media/bob/GAMES"));
    // The device and, below, the type "ext4" are fields beside the mount point; finding either
    // would mean the wrong column was read.
    EXPECT_FALSE(table.isMounted("/dev/sdb1"));
    EXPECT_TRUE(table.isInFstab("/mnt/roms"));
    EXPECT_TRUE(table.isInFstab("/mnt/back up"));
    EXPECT_FALSE(table.isInFstab("ext4"));
}

// Contents decide only where the table doesn't. /mnt/data is neither mounted nor in fstab, but
// holds something and so counts as a plain folder; /mnt/empty counts as an unused mount point.
// /mnt/roms is in fstab, so its "stale" entry doesn't save it. A folder that is absent or can't be
// listed counts as unmounted.
TEST(MountTable, UnmountedVolumeTable)
{
    const MountTable table = MountTable::fromText(kMountinfo, kFstab);
    FaultyFileSystem files;
    files.addFolder("/mnt/data", {"roms"});  // a plain folder with contents
    files.addFolder("/mnt/empty");           // an unused mount point
    files.addFolder("/mnt/roms", {"stale"}); // fstab mount point, not mounted
    files.failInfo("/mnt/gone", ENOENT);
    files.failListing("/mnt/gone", ENOENT);
    files.failListing("/mnt/locked", EACCES);

    const std::vector<std::pair<QString, bool>> cases{
        {"/media/anna/My Disk/roms/a.zip", false},
        {"/media/anna/USB/roms/a.zip", true},
        {"/run/media/bob/GAMES/a.nes", false},
        {"/run/media/bob/OTHER/a.nes", true},
        {"/Volumes/External/a.zip", true},
        {"/mnt/nas/roms/a.zip", false},
        {"/mnt/share/saves/a.srm", false}, // a share mounted below the volume root
        {"/mnt/roms/a.zip", true},
        {"/mnt/data/roms/a.zip", false},
        {"/mnt/empty/roms/a.zip", true},
        {"/mnt/gone/a.zip", true},
        {"/mnt/locked/a.zip", true},
        {"/home/anna/roms/a.zip", false},
    };
    for (const auto& [path, unmounted] : cases)
        EXPECT_EQ(table.isOnUnmountedVolume(path, files), unmounted) << path.toStdString();
}

TEST(MountTable, ReadsInjectedFilesAndTheRealTable)
{
    const TempTree tree;
    // Written to real files with the same text as above, so this covers the opening and reading
    // and not the parsing again.
    const QString mountinfo = tree.file("mountinfo", kMountinfo);
    const QString fstab = tree.file("fstab", kFstab);
    const MountTable injected = MountTable::read(mountinfo, fstab);
    EXPECT_TRUE(injected.isMounted("/media/anna/My Disk"));
    EXPECT_TRUE(injected.isInFstab("/mnt/roms"));

    // With nothing readable, nothing counts as mounted: doubt keeps removable disks unknown.
    const MountTable unreadable = MountTable::read(tree.path("none"), tree.path("none"));
    FaultyFileSystem files;
    files.addFolder("/mnt/data", {"roms"}); // a plain folder would count as one with a table
    for (const char* path : {"/media/anna/My Disk/a.zip", "/run/media/bob/GAMES/a.nes",
                             "/mnt/data/roms/a.zip", "/Volumes/External/a.zip"})
        EXPECT_TRUE(unreadable.isOnUnmountedVolume(path, files)) << path;
    // Doubt applies only below the volume folders: a path with no volume root is not called
    // unmounted even when there is no table.
    EXPECT_FALSE(unreadable.isOnUnmountedVolume("/home/anna/roms/a.zip", files));

    // Without arguments the system's own table is read, and the root is the one mount sure to be
    // in it.
    EXPECT_TRUE(MountTable::read().isMounted("/"));
}

// A share mounted on a folder of its own, outside the volume folders: the folder left behind
// once it is unmounted is known by the mount seen holding it before, or by fstab.
TEST(MountTable, UnmountedShareOutsideTheVolumeFolders)
{
    const QByteArray mounted = kMountinfo + "44 22 0:52 / /home/anna/nas rw shared:6 - cifs //nas/z rw\n"
                                            "45 22 0:53 / /srv/games rw shared:7 - nfs4 nas:/games rw\n";
    const QByteArray fstab = kFstab + "nas:/games /srv/games nfs4 noauto 0 0\n"
                                      "UUID=5678 /home ext4 defaults 0 2\n";
    const MountTable before = MountTable::fromText(mounted, fstab);
    // The state after unmounting: both shares are gone from the table, while fstab still lists
    // /srv/games. /home is now a mount of its own, which gives a case of an fstab folder that is
    // mounted.
    const MountTable after =
        MountTable::fromText(kMountinfo + "46 22 8:2 / /home rw - ext4 /dev/sda2 rw\n", fstab);
    const MountTable unreadable = MountTable::unreadable();
    FaultyFileSystem files;
    files.addFolder("/home/anna/nas");             // the mount point left behind, empty
    files.addFolder("/home/anna/kept", {"saves"}); // a plain folder now, with files in it
    files.addFolder("/srv/games", {"stale"});
    files.failListing("/home/anna/gone", ENOENT);

    // The deepest mount that contains the path wins. "/" contains it as well, but is the answer
    // only when nothing closer does, as for docs.
    EXPECT_EQ(before.mountPointOf("/home/anna/nas/Zorvane"), QStringLiteral("/home/anna/nas"));
    EXPECT_EQ(before.mountPointOf("/home/anna/docs"), QStringLiteral("/"));
    EXPECT_EQ(unreadable.mountPointOf("/home/anna/nas"), std::nullopt);

    // `heldBy` is the mount point that held the path at an earlier look, or nothing if none was
    // recorded. The empty /home/anna/nas shows its weight: unmounted when it was seen as a mount,
    // an ordinary folder when it never was. Files in the folder, as in "kept", also make it
    // ordinary, but not where fstab names it, as with /srv/games. A path held by "/" is never
    // taken for a lost share here, even with an unreadable table.
    const struct {
        const char* name;
        const MountTable& table;
        QString path;
        std::optional<QString> heldBy;
        bool unmounted;
    } cases[] = {
        {"its mount still there", before, "/home/anna/nas", "/home/anna/nas", false},
        {"its mount gone, folder empty", after, "/home/anna/nas", "/home/anna/nas", true},
        {"below its mount, gone", after, "/home/anna/nas/Zorvane", "/home/anna/nas", true},
        {"its mount gone, folder absent", after, "/home/anna/gone/Zorvane", "/home/anna/gone", true},
        {"its mount gone, folder holds files", after, "/home/anna/kept", "/home/anna/kept", false},
        {"never seen mounted", after, "/home/anna/nas", std::nullopt, false},
        {"held by the root", after, "/home/anna/docs", "/", false},
        {"unmounted fstab mount point", after, "/srv/games/saves", std::nullopt, true},
        {"mounted fstab mount point", before, "/srv/games/saves", std::nullopt, false},
        {"under a mounted fstab folder", after, "/home/anna/docs", "/home", false},
        {"mount table unreadable", unreadable, "/home/anna/nas", "/home/anna/nas", true},
        {"mount table unreadable, held by the root", unreadable, "/home/anna/docs", "/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.table.isOnUnmountedShare(c.path, c.heldBy, files), c.unmounted) << c.name;
}
