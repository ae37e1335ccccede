/*
 * Runs the search for a game's preview video against real files in a temporary directory. A test
 * builds a game whose ROM exists on disk, adds or removes candidate videos and calls
 * VideoLookup::videoPath again, so it sees the answer move as the tree changes. The order pinned
 * down is the game's own video, then a match in the system's folder under Videos, then a file
 * beside the ROM. The tree belongs to the fixture and goes away with it, so no test sees another's
 * files.
 */
#include "ui/detail/VideoLookup.h"

#include "support/FileTree.h"
#include "support/GameBuilder.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class VideoLookupTest : public ::testing::Test {
  protected:
    QString path(const QString& relative) const { return dir.filePath(relative); }
    QString root() const { return path(QStringLiteral("roms")); }
    // The content is no playable clip and need not be: the lookup decides by path, name and file
    // type. The absolute path comes back so that a call can serve directly as a ROM or video
    // value.
    QString add(const QString& relative) const
    {
        FileTree::write(path(relative), "video");
        return path(relative);
    }
    void addFifo(const QString& relative) const
    {
        // mkfifo does not create parent folders, so they are made first. A failed ASSERT leaves
        // just this helper, not the test that called it.
        QDir().mkpath(QFileInfo(path(relative)).path());
        ASSERT_EQ(::mkfifo(QFile::encodeName(path(relative)).constData(), 0600), 0);
    }
    // The ROM's parent folder is what names the system for the lookup, so a test picks the system
    // through `folder` alone.
    Game racer(const QString& folder) const
    {
        return GameBuilder()
            .titolo(QStringLiteral("Racer"))
            .rom(add(QStringLiteral("roms/") + folder + "/Racer.zip"));
    }
    std::optional<QString> lookup(const Game& game) const { return VideoLookup::videoPath(game, root()); }

    QTemporaryDir dir;
};

} // namespace

TEST(VideoLookup, FolderEntriesMatchTheRomNameIgnoringCase)
{
    const QString base = QStringLiteral("racer");
    // The base name may end there or go on after a space, "_" or "-"; case is ignored in both the
    // name and the extension.
    for (const char* name : {"Racer.mp4", "racer_(europe).MOV", "RACER-1.m4v", "Racer 2.mp4", "RACER.MP4"})
        EXPECT_TRUE(VideoLookup::matchesBaseName(QString::fromUtf8(name), base)) << name;
    // A dot or a bracket right after the base does not separate, so "Racer.2.mp4" and
    // "racer(2).mp4" fail. "Racer.mp4.part" fails on its last suffix, and ".mp4" has nothing
    // before the dot.
    for (const char* name : {"Racer.avi", "Racer.2.mp4", "Racers.mp4", "Racer", "Racer.mp4.part",
                             "racer(2).mp4", ".mp4", "xracer.mp4"})
        EXPECT_FALSE(VideoLookup::matchesBaseName(QString::fromUtf8(name), base)) << name;
}

TEST_F(VideoLookupTest, TheGamesOwnVideoComesFirstWhateverItsExtension)
{
    Game game = racer(QStringLiteral("Megadrive"));
    add(QStringLiteral("roms/Videos/Megadrive/Racer.mp4"));
    add(QStringLiteral("roms/Megadrive/Racer.mp4"));
    game.video = add(QStringLiteral("elsewhere/intro.webm"));
    EXPECT_EQ(lookup(game), *game.video);
    // Gone, it leaves the lookup to the system's folder.
    QFile::remove(*game.video);
    EXPECT_EQ(lookup(game), path(QStringLiteral("roms/Videos/Megadrive/Racer.mp4")));
}

TEST_F(VideoLookupTest, TheSystemFolderTakesTheFirstMatchInCodePointOrder)
{
    const Game game = racer(QStringLiteral("Sega 32X"));
    add(QStringLiteral("roms/Videos/Sega32X/Racer.2.mp4"));
    add(QStringLiteral("roms/Videos/Sega32X/Racer.avi"));
    // The ROM folder "Sega 32X" has its videos in "Sega32X", so this well-named file in the folder
    // spelled with a space is passed over.
    add(QStringLiteral("roms/Videos/Sega 32X/Racer.mp4"));
    add(QStringLiteral("roms/Sega 32X/Racer.mp4"));
    // Only the beside-the-ROM name is left while the folder holds no match.
    EXPECT_EQ(lookup(game), path(QStringLiteral("roms/Sega 32X/Racer.mp4")));
    // Of these two, "racer.mp4" comes first because "." (0x2E) sorts before "_" (0x5F). "Racer
    // 2.mp4", added afterwards, beats both because "R" (0x52) sorts before "r" (0x72).
    add(QStringLiteral("roms/Videos/Sega32X/racer_(europe).MOV"));
    add(QStringLiteral("roms/Videos/Sega32X/racer.mp4"));
    EXPECT_EQ(lookup(game), path(QStringLiteral("roms/Videos/Sega32X/racer.mp4")));
    add(QStringLiteral("roms/Videos/Sega32X/Racer 2.mp4"));
    EXPECT_EQ(lookup(game), path(QStringLiteral("roms/Videos/Sega32X/Racer 2.mp4")));

    // Whatever order the listing comes in.
    VideoLookup::Seams seams;
    seams.listFolder = [](const QString& folder) {
        std::optional<QList<FolderIndex::Entry>> entries = FolderIndex::listFolder(folder);
        if (entries)
            std::reverse(entries->begin(), entries->end());
        return entries;
    };
    EXPECT_EQ(VideoLookup::videoPath(game, root(), seams),
              path(QStringLiteral("roms/Videos/Sega32X/Racer 2.mp4")));
}

TEST_F(VideoLookupTest, AlternativeFolderNamesShareTheSystemsVideos)
{
    add(QStringLiteral("roms/Videos/NeoGeo/Racer.mp4"));
    add(QStringLiteral("roms/Videos/GameCube/Racer.m4v"));
    EXPECT_EQ(lookup(racer(QStringLiteral("NeoGeoCD"))),
              path(QStringLiteral("roms/Videos/NeoGeo/Racer.mp4")));
    EXPECT_EQ(lookup(racer(QStringLiteral("Nintendo GameCube"))),
              path(QStringLiteral("roms/Videos/GameCube/Racer.m4v")));
}

TEST_F(VideoLookupTest, FoldersWithoutARowAndNoRootSkipTheVideosFolder)
{
    // Folder names are compared with their case, unlike file names: "megadrive" finds nothing even
    // though videos exist under both spellings.
    for (const char* folder : {"megadrive", "OpenBOR"}) {
        add(QStringLiteral("roms/Videos/%1/Racer.mp4").arg(QLatin1String(folder)));
        add(QStringLiteral("roms/Videos/Megadrive/Racer.mp4"));
        add(QStringLiteral("roms/Videos/OpenBOR/Racer.mp4"));
        EXPECT_EQ(lookup(racer(QString::fromLatin1(folder))), std::nullopt) << folder;
    }
    const Game game = racer(QStringLiteral("Megadrive"));
    // A root that is absent and one that is empty both switch the Videos folder off. The last
    // check finds the same file once the root is given, so the earlier misses come from the root.
    EXPECT_EQ(VideoLookup::videoPath(game, std::nullopt), std::nullopt);
    EXPECT_EQ(VideoLookup::videoPath(game, QString()), std::nullopt);
    EXPECT_EQ(lookup(game), path(QStringLiteral("roms/Videos/Megadrive/Racer.mp4")));
}

TEST_F(VideoLookupTest, BesideTheRomTheVideoSuffixWinsAndCaseIsKept)
{
    const Game game = racer(QStringLiteral("Amiga"));
    // Beside the ROM the name must match exactly, so the lower-case "racer_video.mp4" is not found
    // for "Racer.zip".
    add(QStringLiteral("roms/Amiga/racer_video.mp4"));
    EXPECT_EQ(lookup(game), std::nullopt);
    add(QStringLiteral("roms/Amiga/Racer.mp4"));
    EXPECT_EQ(lookup(game), path(QStringLiteral("roms/Amiga/Racer.mp4")));
    add(QStringLiteral("roms/Amiga/Racer_video.mov"));
    EXPECT_EQ(lookup(game), path(QStringLiteral("roms/Amiga/Racer_video.mov")));
}

TEST_F(VideoLookupTest, OnlyRegularFilesCount)
{
    Game game = racer(QStringLiteral("SNES"));
    // A FIFO exists under a fitting name, but opening it to read would block until something
    // writes to it. It is refused beside the ROM and also as the game's own video.
    addFifo(QStringLiteral("roms/SNES/Racer.mp4"));
    EXPECT_EQ(lookup(game), std::nullopt);
    game.video = path(QStringLiteral("roms/SNES/Racer.mp4"));
    EXPECT_EQ(lookup(game), std::nullopt);
    QDir().mkpath(path(QStringLiteral("roms/SNES/Racer_video.mp4")));
    EXPECT_EQ(lookup(game), std::nullopt);
    EXPECT_TRUE(VideoLookup::Seams::isRegularFile(add(QStringLiteral("roms/SNES/Racer.m4v"))));
    EXPECT_EQ(lookup(game), path(QStringLiteral("roms/SNES/Racer.m4v")));

    // In the system's folder a FIFO is passed over; a first match that is no file (a folder) ends the
    // look there.
    addFifo(QStringLiteral("roms/Videos/SNES/Racer 1.mp4"));
    // A space (0x20) sorts before "." (0x2E), so "Racer 1.mp4" is met first and skipped, and this
    // file wins. The folder "Racer 0.mp4" then sorts ahead of both and sends the lookup on to the
    // file beside the ROM.
    add(QStringLiteral("roms/Videos/SNES/Racer.mp4"));
    EXPECT_EQ(lookup(game), path(QStringLiteral("roms/Videos/SNES/Racer.mp4")));
    QDir().mkpath(path(QStringLiteral("roms/Videos/SNES/Racer 0.mp4")));
    EXPECT_EQ(lookup(game), path(QStringLiteral("roms/SNES/Racer.m4v")));
}
