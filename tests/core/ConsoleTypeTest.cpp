/*
 * Checks the list of consoles against the system table, the lookup from folder names to consoles,
 * and the detection of a console from a ROM's path. Detection looks at the folders from the file
 * upwards and takes the first one the lookup knows, after links have been resolved. It is reached
 * in two ways, through a static function and through a detector object that can be reused, and
 * both must agree on each path. The last test builds real folders and links.
 */
#include "core/ConsoleType.h"
#include "core/ConsoleDetector.h"
#include "core/FileSystemActor.h"
#include "core/SystemTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

TEST(ConsoleType, CasesAndRawValues)
{
    const QList<ConsoleType>& cases = ConsoleType::allCases();
    ASSERT_EQ(cases.size(), 31);
    EXPECT_EQ(cases.first(), ConsoleType::favorites);
    EXPECT_EQ(cases.at(1), ConsoleType::recentlyPlayed);
    EXPECT_EQ(cases.last(), ConsoleType::openbor);
    // Each case must survive the way to its raw value and back, so two cases cannot share one raw
    // value.
    for (ConsoleType type : cases)
        EXPECT_EQ(ConsoleType::fromRawValue(type.rawValue()), type) << type.rawValue().toStdString();

    EXPECT_EQ(ConsoleType::fromRawValue(QStringLiteral("recentlyPlayed")), ConsoleType::recentlyPlayed);
    EXPECT_EQ(ConsoleType::fromRawValue(QStringLiteral("threedo")), ConsoleType::threedo);
    // Near misses must fail: a raw value with other capitals, display names such as "PSX" and
    // "3DO", and an empty text.
    for (const char* unknown : {"recentlyplayed", "PSX", "", "3DO"})
        EXPECT_FALSE(ConsoleType::fromRawValue(QString::fromLatin1(unknown))) << unknown;
}

TEST(ConsoleType, RealSystemsAreTheSystemTable)
{
    QStringList displayNames;
    QSet<QString> folders;
    for (ConsoleType type : ConsoleType::allCases()) {
        displayNames.append(type.displayName());
        // Favorites and recently played are collections, not systems, so they have no row in the
        // table to compare with.
        if (type == ConsoleType::favorites || type == ConsoleType::recentlyPlayed)
            continue;
        const SystemEntry* entry = SystemTable::entry(type.folderName());
        // Stops the test here when no row is found, because the next line reads through the
        // pointer.
        ASSERT_NE(entry, nullptr) << type.rawValue().toStdString();
        EXPECT_EQ(entry->system, type.displayName());
        folders.insert(type.folderName());
    }
    // Each folder in the set has a row in the table, so a larger table would mean a system that no
    // case covers.
    EXPECT_EQ(folders.size(), SystemTable::entries().size()) << "every system has exactly one case";
    EXPECT_EQ(
        displayNames.join(QLatin1Char('|')),
        QStringLiteral("Favorites|Recently Played|Neo Geo|Neo Geo CD|Arcade|Amiga|Amiga CD32|PSX|Saturn|"
                       "SNES|Megadrive|Sega 32X|Sega CD|Dreamcast|NAOMI|NAOMI 2|PC-Engine|PC-Engine CD|3DO|"
                       "Game Boy|Game Boy Advance|Jaguar|NES|Famicom Disk System|Master System|"
                       "Nintendo 64|Game Boy Color|PSP|Nintendo 3DS|GameCube|OpenBOR"));
    EXPECT_EQ(ConsoleType(ConsoleType::recentlyPlayed).folderName(), QStringLiteral("RecentlyPlayed"));
    EXPECT_EQ(ConsoleType(ConsoleType::recentlyPlayed).logoImageName(), QStringLiteral("lastplayed"));
    EXPECT_EQ(ConsoleType(ConsoleType::gameboycolor).logoImageName(),
              QStringLiteral("Nintendo Game Boy Color System"));
}

TEST(ConsoleType, FolderLookupKeys)
{
    // Keys are in normalised form, lower case and without spaces or hyphens, so callers normalise
    // a folder name before they look it up.
    const QHash<QString, ConsoleType>& lookup = ConsoleType::folderLookup();
    const std::vector<std::pair<const char*, ConsoleType>> hits{
        {"pcengine", ConsoleType::pcengine},     {"pcenginecd", ConsoleType::pcenginecd},
        {"3do", ConsoleType::threedo},           {"3ds", ConsoleType::nintendo3ds},
        {"neogeoaes", ConsoleType::neogeo},      {"snkneogeoaes", ConsoleType::neogeo},
        {"turbografx16", ConsoleType::pcengine}, {"nintendo", ConsoleType::nes},
        {"naomi2", ConsoleType::naomi2},         {"gc", ConsoleType::gamecube},
        {"arcade", ConsoleType::arcade},         {"openbor", ConsoleType::openbor},
    };
    // Favorites serves as the default because no row above expects it; a missing key thus shows up
    // as a mismatch.
    for (const auto& [key, type] : hits)
        EXPECT_EQ(lookup.value(QString::fromLatin1(key), ConsoleType::favorites), type) << key;
    // The first two are collections without a ROM folder; the other two are real names that have
    // not been normalised.
    for (const char* missing : {"favorites", "recentlyplayed", "PSX", "Neo Geo"})
        EXPECT_FALSE(lookup.contains(QString::fromLatin1(missing))) << missing;

    // Every name of the system table normalises to a key of its own system only.
    for (const SystemEntry& entry : SystemTable::entries())
        for (const QString& name : QStringList{entry.folder} + entry.aliases)
            EXPECT_EQ(
                lookup.value(ConsoleType::normalizedFolderName(name), ConsoleType::favorites).folderName(),
                entry.folder)
                << name.toStdString();
}

TEST(ConsoleType, DetectConsoleFromPath)
{
    FileSystemActor fileSystem;
    struct Case {
        const char* path;
        std::optional<ConsoleType> expected;
    };
    // In the Sony PlayStation row, "Europe" and "Disc Games" match nothing, so the search goes on
    // up to the console's folder. In the row under /home/gc, "gc" is a valid key for GameCube, but
    // PSX lies nearer to the file and wins.
    const std::vector<Case> cases{
        {"/roms/Neo Geo AES/mslug.zip", ConsoleType::neogeo},
        {"/roms/PC-Engine CD/game.cue", ConsoleType::pcenginecd},
        {"/roms/turbografx-16/game.pce", ConsoleType::pcengine},
        {"/roms/psx/game.chd", ConsoleType::psx},
        {"/roms/SEGA-CD/game.chd", ConsoleType::segacd},
        {"/roms/Mega Drive/sonic.md", ConsoleType::megadrive},
        {"/roms/SNES/Hacks/mario.sfc", ConsoleType::snes},
        {"/roms/Sony PlayStation/Disc Games/Europe/ff7.chd", ConsoleType::psx},
        // The component nearest to the file decides.
        {"/home/gc/roms/PSX/Game/d.chd", ConsoleType::psx},
        {"/home/nes/roms/Genesis/sonic.md", ConsoleType::megadrive},
        {"/roms/Arcade/NeoGeoAES/sub/mslug.zip", ConsoleType::neogeo},
        {"/roms/NeoGeoAES/Arcade/mslug.zip", ConsoleType::arcade},
        {"/roms/SNES/../PSX/game.bin", ConsoleType::psx},
        {"/data/Games/game.zip", std::nullopt},
        {"/game.zip", std::nullopt},
        {"", std::nullopt},
    };
    // The same detector handles all the paths in turn, so an answer kept from one path must not
    // leak into another.
    ConsoleDetector detector(fileSystem);
    for (const Case& c : cases) {
        EXPECT_EQ(ConsoleType::detectConsole(QString::fromLatin1(c.path), fileSystem), c.expected) << c.path;
        EXPECT_EQ(detector.detect(QString::fromLatin1(c.path)), c.expected) << c.path;
    }
    // One detector serving several threads at once gives every path the same answer.
    std::vector<std::size_t> asked;
    // 200 rounds over the 16 paths give 3200 lookups, with each path asked for many times, so that
    // threads meet on the same folders.
    for (int round = 0; round < 200; ++round)
        for (std::size_t i = 0; i < cases.size(); ++i)
            asked.push_back(i);
    // A new detector, so the threads also make its first lookups and do not just find what the
    // loop above left behind.
    const ConsoleDetector shared(fileSystem);
    // Blocks until all lookups are done, so the lambda may hold references to the locals.
    const std::vector<bool> agreed =
        QtConcurrent::blockingMapped<std::vector<bool>>(asked, [&](std::size_t i) {
            // Workers only return whether the answer was right; the check itself is made once, on
            // the test's own thread.
            return shared.detect(QString::fromLatin1(cases[i].path)) == cases[i].expected;
        });
    EXPECT_EQ(std::count(agreed.begin(), agreed.end(), false), 0);
}

TEST(ConsoleType, DetectConsoleFollowsALinkToItsTarget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("roms/Saturn")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("roms/SNES")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Links")));
    // The link is named after one console and points to the folder of another, so the result tells
    // whether the name or the target was used.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("roms/Saturn")),
                            dir.filePath(QStringLiteral("Links/Dreamcast"))));
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(dir.filePath(QStringLiteral("roms/SNES/real.sfc"))).open(QIODevice::WriteOnly);
    QFile(dir.filePath(QStringLiteral("roms/Saturn/plain.cue"))).open(QIODevice::WriteOnly);
    // A ROM in the Saturn folder that is a link to one in the SNES folder.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("roms/SNES/real.sfc")),
                            dir.filePath(QStringLiteral("roms/Saturn/linked.sfc"))));
    // The first file does not exist, yet the link in its folder part is still followed. The third
    // path passes two links: Links/Dreamcast leads to roms/Saturn, and linked.sfc there leads to
    // roms/SNES/real.sfc, so the answer is SNES.
    const std::vector<std::pair<QString, ConsoleType>> cases{
        {QStringLiteral("Links/Dreamcast/game.cue"), ConsoleType::saturn},
        {QStringLiteral("Links/Dreamcast/plain.cue"), ConsoleType::saturn},
        {QStringLiteral("Links/Dreamcast/linked.sfc"), ConsoleType::snes},
        {QStringLiteral("roms/Saturn/linked.sfc"), ConsoleType::snes},
    };
    FileSystemActor fileSystem;
    ConsoleDetector detector(fileSystem);
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(ConsoleType::detectConsole(dir.filePath(path), fileSystem), expected) << path.toStdString();
        EXPECT_EQ(detector.detect(dir.filePath(path)), expected) << path.toStdString();
    }
}
