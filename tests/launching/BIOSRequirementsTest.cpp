/*
 * Checks the rules that tie a system name to its BIOS files: which file names it needs, which
 * folders are searched and in what order, when a file counts as present, and how found files are
 * copied into place. The fixture's three folders, all under the test's own path, form the basic
 * search list, and the first of them is also where files are placed. File names and the folders
 * from biosLocations feed the presence checks and copyBIOSIntoRetroArchSystemDirectory. Copy and
 * rename can be swapped for failing ones, and the recorded log shows what the placement reported.
 */
#include "launching/BIOSRequirements.h"

#include "LaunchingTestEnvironment.h"
#include "platform/SharedSavesFolder.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

using namespace BIOSRequirements;

namespace {

// Unless a system has folders of its own, bios() is searched first, then raSystem(), then
// flatpakSystem(), and the first plausible match is the one copied. Tests put a file in one of the
// later two to make it available but not yet in place.
class BIOSRequirementsTest : public LaunchingTestEnvironment {
  protected:
    QString bios() const { return path(QStringLiteral("data/Zorvane/Zorvane Saves/BIOS")); }
    QString raSystem() const { return path(QStringLiteral("config/retroarch/system")); }
    QString flatpakSystem() const
    {
        return path(QStringLiteral("home/.var/app/org.libretro.RetroArch/config/retroarch/system"));
    }

    // The names of the hidden files left in a folder.
    static QStringList hiddenLeftovers(const QString& folder)
    {
        // QDir leaves out names with a leading period unless Hidden is asked for, so without that
        // flag a forgotten temporary file would go unseen and the checks would pass.
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& name) { return !name.startsWith(u'.'); });
        return names;
    }
};

const QStringList psx{QStringLiteral("scph5500.bin"), QStringLiteral("scph5501.bin"),
                      QStringLiteral("scph5502.bin")};

} // namespace

// Rows are tried from the top and the first match decides, which matters for names that fit two of
// them: "Amiga CD32" must give the two CD32 files and not the four Amiga ones.
TEST_F(BIOSRequirementsTest, ExpectedNamesFollowTheFirstKeywordRowThatHolds)
{
    // The files each row of the rules asks for.
    const QStringList naomi{QStringLiteral("naomi.zip")};
    const QStringList cd32{QStringLiteral("kick40060.CD32"), QStringLiteral("kick40060.CD32.ext")};
    const QStringList saturn{QStringLiteral("sega_101.bin"), QStringLiteral("mpr-17933.bin")};
    const QStringList neoGeo{QStringLiteral("neogeo.zip")};
    const QStringList diskSystem{QStringLiteral("disksys.rom")};
    const QStringList amiga{QStringLiteral("kick34005.A500"), QStringLiteral("kick40063.A600"),
                            QStringLiteral("kick40068.A1200"), QStringLiteral("kick40068.A4000")};
    const QStringList playStation{QStringLiteral("scph5500.bin"), QStringLiteral("scph5501.bin"),
                                  QStringLiteral("scph5502.bin")};
    const QStringList segaCD{QStringLiteral("bios_CD_U.bin"), QStringLiteral("bios_CD_E.bin"),
                             QStringLiteral("bios_CD_J.bin")};
    const QStringList systemCards{QStringLiteral("syscard3.pce"), QStringLiteral("syscard2.pce"),
                                  QStringLiteral("syscard1.pce"), QStringLiteral("gexpress.pce")};
    const QStringList threeDO{QStringLiteral("panafz10.bin"),       QStringLiteral("panafz1.bin"),
                              QStringLiteral("goldstar.bin"),       QStringLiteral("sanyotry.bin"),
                              QStringLiteral("panafz10-norsa.bin"), QStringLiteral("panafz10e-anvil.bin"),
                              QStringLiteral("panafz1j.bin"),       QStringLiteral("3do_arcade_saot.bin")};
    const QStringList none;

    struct Case {
        const char* system;
        std::optional<const char*> rom;
        std::optional<const char*> core;
        // Refers to one of the lists above, which outlive the table. A list built inside a row
        // would be destroyed before the loop reads it.
        const QStringList& names;
    };
    const std::vector<Case> cases{
        // "naomi", before every other row.
        {"NAOMI", {}, {}, naomi},
        {"NAOMI 2", {}, {}, naomi},
        {"Sega Naomi", {}, {}, naomi},
        // "cd32", before "amiga".
        {"Amiga CD32", {}, {}, cd32},
        {"CD32", {}, {}, cd32},
        // "saturn": none with a core whose path contains "yabause", letter case counting.
        {"Saturn", {}, {}, saturn},
        {"Sega Saturn", {}, "/cores/mednafen_saturn_libretro.so", saturn},
        {"Saturn", {}, "/usr/lib/x86_64-linux-gnu/libretro/yabause_libretro.so", none},
        {"Saturn", {}, "/home/yabause/cores/mednafen_saturn_libretro.so", none},
        {"Saturn", {}, "/cores/Yabause_libretro.so", saturn},
        // A Neo Geo arcade system: "arcade", "neogeo" or "neo geo" without "cd".
        {"Neo Geo", {}, {}, neoGeo},
        {"NeoGeo AES", {}, {}, neoGeo},
        {"Arcade", {}, {}, neoGeo},
        {"Neo Geo CD", {}, {}, none},
        // "famicom disk", "famicomdisk" or "fds".
        {"Famicom Disk System", {}, {}, diskSystem},
        {"FamicomDisk", {}, {}, diskSystem},
        {"FDS", {}, {}, diskSystem},
        {"Famicom", {}, {}, none},
        // "amiga".
        {"Amiga", {}, {}, amiga},
        {"Commodore Amiga", {}, {}, amiga},
        // "psx", "playstation" or "ps1".
        {"PSX", {}, {}, playStation},
        {"Sony PlayStation", {}, {}, playStation},
        {"PS1", {}, {}, playStation},
        // "sega cd" or "segacd".
        {"Sega CD", {}, {}, segaCD},
        {"SEGACD", {}, {}, segaCD},
        // The PC-Engine family, only for a disc image.
        {"PC-Engine CD", "/r/Game.CUE", {}, systemCards},
        {"TurboGrafx-16", "/r/game.iso", {}, systemCards},
        {"PCE", "/r/game.bin", {}, systemCards},
        {"tg16", "/r/game.chd", {}, systemCards},
        {"PC-Engine CD", "/r/game.pce", {}, none},
        {"PC-Engine CD", "/r/.cue", {}, none}, // a name that only starts with a period has no extension
        {"PC-Engine CD", {}, {}, none},
        {"PC-Engine", "/r/game.zip", {}, none},
        {"pce cd", "/r/game.cue", {}, none}, // "pce" must be the whole name
        // "3do".
        {"3DO", {}, {}, threeDO},
        {"Panasonic 3DO", {}, {}, threeDO},
        // Anything else.
        {"SNES", {}, {}, none},
        {"Dreamcast", {}, {}, none},
        {"", {}, {}, none},
    };
    for (const Case& c : cases) {
        const auto rom = c.rom ? std::optional<QString>(QString::fromUtf8(*c.rom)) : std::nullopt;
        const auto core = c.core ? std::optional<QString>(QString::fromUtf8(*c.core)) : std::nullopt;
        EXPECT_EQ(expectedBIOSFileNames(QString::fromUtf8(c.system), rom, core), c.names)
            << c.system << " " << c.rom.value_or("-") << " " << c.core.value_or("-");
    }
}

TEST_F(BIOSRequirementsTest, SearchFoldersAndDestinations)
{
    const QStringList systemFolders{bios(), raSystem(), flatpakSystem()};
    EXPECT_EQ(biosSystemDirectories(), systemFolders);
    EXPECT_EQ(biosLocations(QStringLiteral("PSX")), systemFolders);
    // The arcade sets have their own subfolder, searched before the BIOS folder itself, and the
    // two RetroArch system folders are left out.
    EXPECT_EQ(biosLocations(QStringLiteral("Neo Geo")),
              (QStringList{bios() + QStringLiteral("/fbneo"), bios()}));
    EXPECT_EQ(biosLocations(QStringLiteral("Neo Geo CD")), QStringList{bios() + QStringLiteral("/neocd")});
    // Each of the three system folders contributes its dc subfolder and then itself, which makes 3
    // × 2 = 6 entries.
    EXPECT_EQ(biosLocations(QStringLiteral("NAOMI 2")),
              (QStringList{bios() + QStringLiteral("/dc"), bios(), raSystem() + QStringLiteral("/dc"),
                           raSystem(), flatpakSystem() + QStringLiteral("/dc"), flatpakSystem()}));

    // With a ROM root, its Neo Geo folder comes first, found as the disk spells it.
    AppPrefs::setValue(AppPrefs::romRootKey,
                       QString(QStringLiteral(" ") + path(QStringLiteral("roms")) + u'\n'));
    // The stored root has a space in front and a line break behind, and both must be trimmed
    // before joining. This test has not created a Neo Geo folder yet, so the default spelling
    // NeoGeo comes back.
    EXPECT_EQ(biosLocations(QStringLiteral("Arcade")).first(), path(QStringLiteral("roms/NeoGeo")));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("roms/neogeo"))));
    // The folder on disk is spelled neogeo, and that spelling replaces the default; on a file
    // system where letter case counts, NeoGeo would lead nowhere.
    EXPECT_EQ(biosLocations(QStringLiteral("Neo Geo")),
              (QStringList{path(QStringLiteral("roms/neogeo")), bios() + QStringLiteral("/fbneo"), bios()}));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("roms/NeoGeo"))));
    EXPECT_EQ(biosLocations(QStringLiteral("Neo Geo")).first(), path(QStringLiteral("roms/NeoGeo")));
    // A root given with a final "/" joins as one separator.
    AppPrefs::setValue(AppPrefs::romRootKey, QString(path(QStringLiteral("roms")) + u'/'));
    EXPECT_EQ(biosLocations(QStringLiteral("Neo Geo")).first(), path(QStringLiteral("roms/NeoGeo")));

    EXPECT_EQ(biosImportDestination(QStringLiteral("Neo Geo CD")), bios() + QStringLiteral("/neocd"));
    EXPECT_EQ(biosImportDestination(QStringLiteral("NAOMI")), bios() + QStringLiteral("/dc"));
    EXPECT_EQ(biosImportDestination(QStringLiteral("PSX")), bios());
    // Files for Neo Geo are searched in fbneo first but placed in the BIOS folder itself, so the
    // search order does not tell the destination.
    EXPECT_EQ(biosImportDestination(QStringLiteral("Neo Geo")), bios());

    EXPECT_TRUE(isNeoGeoArcadeSystem(QStringLiteral("arcade")));
    EXPECT_TRUE(isNeoGeoArcadeSystem(QStringLiteral("neogeo aes")));
    EXPECT_FALSE(isNeoGeoArcadeSystem(QStringLiteral("neo geo cd")));
    EXPECT_FALSE(isNeoGeoArcadeSystem(QStringLiteral("Neo Geo"))); // the caller lowers the name
}

TEST_F(BIOSRequirementsTest, PlausibilityIsASizeAbove1023Bytes)
{
    // 1023 and 1024 sit on either side of the limit, so an off-by-one in the comparison shows.
    writeSized(path(QStringLiteral("f/1023.bin")), 1023);
    writeSized(path(QStringLiteral("f/1024.bin")), 1024);
    writeSized(path(QStringLiteral("f/empty.bin")), 0);
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("f/folder.bin/inside"))));
    // Links are judged by their target: link.bin leads to 1024 bytes and passes, while
    // dangling.bin leads to nothing and fails.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("f/1024.bin")), path(QStringLiteral("f/link.bin"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("f/gone.bin")), path(QStringLiteral("f/dangling.bin"))));

    struct Case {
        const char* name;
        bool plausible;
    };
    for (const Case& c : std::vector<Case>{{"1023.bin", false},
                                           {"1024.bin", true},
                                           {"empty.bin", false},
                                           {"folder.bin", false},
                                           {"link.bin", true},
                                           {"dangling.bin", false},
                                           {"missing.bin", false}}) {
        EXPECT_EQ(isPlausibleBIOSFile(path(QStringLiteral("f/")) + QLatin1String(c.name)), c.plausible)
            << c.name;
    }
}

TEST_F(BIOSRequirementsTest, AllFilesOrAnyFile)
{
    // Folder 0 and 1 of the search list; sizes in bytes.
    struct File {
        int folder;
        const char* name;
        qint64 size;
    };
    struct Case {
        const char* label;
        std::vector<File> files;
        QStringList names;
        // How many of the two folders are searched, from the front. With 1, a file written to
        // folder 1 exists on disk but lies outside the search.
        int folderCount;
        bool all;
        bool any;
    };
    const QStringList cd32{QStringLiteral("kick40060.CD32"), QStringLiteral("kick40060.CD32.ext")};
    // With no names both answers are true, as nothing is missing; the second needs stating because
    // a plain search for a match in an empty list would say false. That holds even with no
    // folders, whereas names without folders give false twice.
    const std::vector<Case> cases{
        {"no names", {}, {}, 0, true, true},
        {"names but no folders", {}, cd32, 0, false, false},
        {"nothing there", {}, cd32, 2, false, false},
        {"one of two", {{1, "kick40060.CD32", 2048}}, cd32, 2, false, true},
        {"both, in different folders",
         {{1, "kick40060.CD32", 2048}, {0, "kick40060.CD32.ext", 1024}},
         cd32,
         2,
         true,
         true},
        {"one too small",
         {{0, "kick40060.CD32", 2048}, {1, "kick40060.CD32.ext", 1023}},
         cd32,
         2,
         false,
         true},
        {"any of three", {{1, "scph5502.bin", 524288}}, psx, 2, false, true},
        {"a folder in the second search folder is not searched",
         {{1, "scph5500.bin", 524288}},
         psx,
         1,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString base = path(QStringLiteral("all-any/") + QLatin1String(c.label));
        const QStringList allFolders{base + QStringLiteral("/one"), base + QStringLiteral("/two")};
        for (const File& f : c.files)
            writeSized(allFolders[f.folder] + u'/' + QLatin1String(f.name), f.size);
        const QStringList folders = allFolders.mid(0, c.folderCount);
        // For "one too small" the sizes are 2048 and 1023: the second file does not count, so all
        // is false while any stays true. For "both, in different folders" each name is found in
        // another folder, which is enough for all.
        EXPECT_EQ(hasAllBIOSFiles(c.names, folders), c.all);
        EXPECT_EQ(hasAnyBIOSFile(c.names, folders), c.any);
    }
}

TEST_F(BIOSRequirementsTest, OnlyCD32NeedsEveryFile)
{
    const std::vector<std::pair<const char*, bool>> cases{
        {"Amiga CD32", true}, {"AMIGA CD32", true}, {"cd32", true}, {"Amiga", false},
        {"PSX", false},       {"Sega CD", false},   {"", false},
    };
    for (const auto& [system, all] : cases)
        EXPECT_EQ(needsAllBIOSFiles(QString::fromUtf8(system)), all) << system;
}

TEST_F(BIOSRequirementsTest, LetterCaseCountsOnlyOutsideTheBIOSFolder)
{
    // Two files whose names differ from scph5501.bin only in letter case. The exact name is
    // missing, so the search has to fall back to ignoring case.
    writeSized(raSystem() + QStringLiteral("/SCPH5501.BIN"), 524288);
    writeSized(raSystem() + QStringLiteral("/scph5501.BIN"), 524288);
    // Of the two candidates the upper-case name is expected, which fits sorting by character code,
    // where S precedes s; the answer must not hang on the order in which the file system lists
    // them.
    EXPECT_EQ(findBIOSFile(QStringLiteral("scph5501.bin"), raSystem()),
              raSystem() + QStringLiteral("/SCPH5501.BIN"));
    EXPECT_TRUE(hasAnyBIOSFile(psx, biosLocations(QStringLiteral("PSX"))));

    // The same spelling inside the BIOS folder is not what a core looks for.
    writeSized(bios() + QStringLiteral("/SCPH5500.BIN"), 524288);
    EXPECT_FALSE(findBIOSFile(QStringLiteral("scph5500.bin"), bios()));
    EXPECT_FALSE(hasAnyBIOSFile({QStringLiteral("scph5500.bin")}, {bios()}));
    writeSized(bios() + QStringLiteral("/dc/NAOMI.ZIP"), 4096);
    EXPECT_FALSE(hasAnyBIOSFile({QStringLiteral("naomi.zip")}, {bios() + QStringLiteral("/dc")}));

    // Placing copies the file under its exact name.
    copyBIOSIntoRetroArchSystemDirectory(psx, biosLocations(QStringLiteral("PSX")), QStringLiteral("PSX"));
    EXPECT_EQ(readFile(bios() + QStringLiteral("/scph5501.bin")),
              readFile(raSystem() + QStringLiteral("/SCPH5501.BIN")));
    EXPECT_TRUE(findBIOSFile(QStringLiteral("scph5501.bin"), bios()));
    // SCPH5500.BIN lies only in the BIOS folder, where its spelling does not count, so there was
    // no source to copy from.
    EXPECT_FALSE(QFileInfo::exists(bios() + QStringLiteral("/scph5500.bin")));
}

TEST_F(BIOSRequirementsTest, NeoGeoCDBIOSAnywhereBelowItsFolder)
{
    const QString neocd = bios() + QStringLiteral("/neocd");
    EXPECT_FALSE(hasNeoCDBIOS()); // no folder at all
    // Three things that must not count: a .bin of 1000 bytes, a large file with the extension img,
    // and a folder whose name ends in .rom.
    writeSized(neocd + QStringLiteral("/small.bin"), 1000);
    writeSized(neocd + QStringLiteral("/front.img"), 2 * 1024 * 1024);
    ASSERT_TRUE(QDir().mkpath(neocd + QStringLiteral("/folder.rom")));
    EXPECT_FALSE(hasNeoCDBIOS());
    // Two levels down, inside a hidden folder and with an upper-case extension: the search has to
    // descend, include hidden entries and ignore case in the extension.
    writeSized(neocd + QStringLiteral("/cdz/.hidden/NEOCD.BIN"), 512 * 1024);
    EXPECT_TRUE(hasNeoCDBIOS());
}

TEST_F(BIOSRequirementsTest, PlacementCopiesEveryFoundNameIntoTheDestination)
{
    AppPrefs::setValue(AppPrefs::romRootKey, path(QStringLiteral("roms")));
    writeSized(path(QStringLiteral("roms/NeoGeo/neogeo.zip")), 2 * 1024 * 1024);
    LogRecorder log{"com.zorvane.core"};
    copyBIOSIntoRetroArchSystemDirectory({QStringLiteral("neogeo.zip")},
                                         biosLocations(QStringLiteral("Neo Geo")), QStringLiteral("Neo Geo"));
    // The file comes from the ROM root's folder, which biosLocations puts first, and lands in the
    // BIOS folder itself, not in fbneo.
    EXPECT_EQ(QFileInfo(bios() + QStringLiteral("/neogeo.zip")).size(), 2 * 1024 * 1024);
    EXPECT_EQ(
        log.lines(QtInfoMsg),
        QStringList{QStringLiteral("📦 [RA Launch] Copied BIOS neogeo.zip into RetroArch system directory")});

    // A PlayStation game: a truncated file in place is replaced, and every name found is placed.
    writeSized(bios() + QStringLiteral("/scph5501.bin"), 100);
    copyBIOSIntoRetroArchSystemDirectory(psx, biosLocations(QStringLiteral("PSX")), QStringLiteral("PSX"));
    EXPECT_EQ(QFileInfo(bios() + QStringLiteral("/scph5501.bin")).size(), 100); // nothing better anywhere

    writeSized(flatpakSystem() + QStringLiteral("/scph5500.bin"), 524288);
    // The fill bytes r and f mark the source, since the two files have the same name and size and
    // only their content tells which one was copied.
    writeFile(raSystem() + QStringLiteral("/scph5501.bin"), QByteArray(524288, 'r'));
    writeFile(flatpakSystem() + QStringLiteral("/scph5501.bin"), QByteArray(524288, 'f'));
    writeSized(raSystem() + QStringLiteral("/scph5502.bin"), 524288);
    log.clear();
    copyBIOSIntoRetroArchSystemDirectory(psx, biosLocations(QStringLiteral("PSX")), QStringLiteral("PSX"));
    for (const QString& name : psx)
        EXPECT_EQ(QFileInfo(bios() + u'/' + name).size(), 524288) << name.toStdString();
    EXPECT_EQ(readFile(bios() + QStringLiteral("/scph5501.bin")),
              QByteArray(524288, 'r')); // first folder wins
    // One message per name: scph5500.bin comes from the Flatpak folder, the other two from
    // raSystem(), and the 100-byte scph5501.bin is overwritten because it is not plausible.
    EXPECT_EQ(log.lines(QtInfoMsg).size(), 3);
    EXPECT_TRUE(hiddenLeftovers(bios()).isEmpty());

    // A plausible file in place is kept as it is.
    writeFile(raSystem() + QStringLiteral("/scph5501.bin"), QByteArray(600000, 'n'));
    copyBIOSIntoRetroArchSystemDirectory(psx, biosLocations(QStringLiteral("PSX")), QStringLiteral("PSX"));
    EXPECT_EQ(readFile(bios() + QStringLiteral("/scph5501.bin")), QByteArray(524288, 'r'));

    // Neo Geo CD and NAOMI files go to their own folders.
    writeSized(raSystem() + QStringLiteral("/naomi.zip"), 4096);
    copyBIOSIntoRetroArchSystemDirectory({QStringLiteral("naomi.zip")},
                                         biosLocations(QStringLiteral("NAOMI")), QStringLiteral("NAOMI"));
    // The source sits directly in raSystem(), not in a dc subfolder; the search list includes the
    // folder itself, so the file is found there and placed below dc.
    EXPECT_TRUE(isPlausibleBIOSFile(bios() + QStringLiteral("/dc/naomi.zip")));
}

TEST_F(BIOSRequirementsTest, AFailedPlacementNeverLosesTheFileInPlace)
{
    const QString target = bios() + QStringLiteral("/scph5501.bin");
    // 100 bytes is too small to be plausible, so each call tries to replace the file, and the fill
    // byte o shows whether the attempt touched it.
    writeFile(target, QByteArray(100, 'o'));
    writeSized(raSystem() + QStringLiteral("/scph5501.bin"), 524288);
    const FileOperations real = defaultFileOperations();

    struct Case {
        const char* label;
        FileOperations operations;
        QString reason;
    };
    const std::vector<Case> cases{
        {"the copy fails halfway",
         {[](const QString&, const QString& to, QString* error) {
              // Leaves 4096 bytes behind before reporting failure, so the cleanup has something to
              // remove.
              QFile partial(to);
              if (partial.open(QIODevice::WriteOnly))
                  partial.write(QByteArray(4096, 'p'));
              *error = QStringLiteral("No space left on device");
              return false;
          },
          real.rename},
         QStringLiteral("No space left on device")},
        {"the copy comes out short",
         {[](const QString&, const QString& to, QString*) {
              // Reports success with a short file. At 4096 bytes it would pass the 1023-byte
              // limit, so only a comparison with the source size, 524288, reveals it.
              QFile partial(to);
              return partial.open(QIODevice::WriteOnly) && partial.write(QByteArray(4096, 'p')) == 4096;
          },
          real.rename},
         QStringLiteral("the copy has 4096 bytes instead of 524288")},
        {"the rename fails",
         {real.copy,
          [](const QString&, const QString&, QString* error) {
              *error = QStringLiteral("Input/output error");
              // The copy has succeeded by now, so a complete temporary file exists and must be
              // removed, with the old target still in place.
              return false;
          }},
         QStringLiteral("Input/output error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LogRecorder log{"com.zorvane.core"};
        // All three names are requested but only scph5501.bin has a source, hence exactly one
        // error in the log; the absent names are passed over without an error.
        copyBIOSIntoRetroArchSystemDirectory(psx, biosLocations(QStringLiteral("PSX")), QStringLiteral("PSX"),
                                             c.operations);
        EXPECT_EQ(readFile(target), QByteArray(100, 'o'));
        EXPECT_TRUE(hiddenLeftovers(bios()).isEmpty()) << hiddenLeftovers(bios()).join(u' ').toStdString();
        EXPECT_EQ(log.lines(QtCriticalMsg),
                  QStringList{QStringLiteral("⚠️ [RA Launch] Could not copy BIOS scph5501.bin into ") +
                              bios() + QStringLiteral(": ") + c.reason});
    }

    // The same call with the real operations succeeds, which shows that the failures above came
    // from the swapped steps and left nothing that blocks a later attempt.
    copyBIOSIntoRetroArchSystemDirectory(psx, biosLocations(QStringLiteral("PSX")), QStringLiteral("PSX"),
                                         real);
    EXPECT_EQ(QFileInfo(target).size(), 524288);
}

TEST_F(BIOSRequirementsTest, AnAbsentSharedFolderIsNotRecreatedByPlacement)
{
    // Not even the top folder mnt exists, as with a network drive that is not mounted. Creating
    // the path would put files on the local disk, where a later mount would hide them.
    const QString share = path(QStringLiteral("mnt/nas/Zorvane Saves"));
    AppPrefs::setValue(SharedSavesFolder::preferenceKey, share);
    writeSized(raSystem() + QStringLiteral("/scph5501.bin"), 524288);
    LogRecorder log{"com.zorvane.core"};
    copyBIOSIntoRetroArchSystemDirectory(psx, biosLocations(QStringLiteral("PSX")), QStringLiteral("PSX"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("mnt"))));
    ASSERT_EQ(log.lines(QtCriticalMsg).size(), 1);
    EXPECT_TRUE(log.lines(QtCriticalMsg).first().contains(SharedSavesFolder::notAvailableMessage(share)));
}
