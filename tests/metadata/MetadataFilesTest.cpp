/*
 * Runs MetadataCatalog::loadCatalog on small file trees in temporary directories and checks the
 * per-system entries, the merged map and the log against each other. A file decodes as a whole or
 * contributes nothing, and the log tells why. Further tests cover where files are looked up, which
 * duplicate wins and the key that identifies a tree's content. The last ones leave the disk aside:
 * they decode a single entry and map system names to file names. In the loading tests the files
 * are written first, then the recorder is created, then the catalogue is loaded.
 */
#include "core/SystemTable.h"
#include "scanning/MetadataCatalog.h"
#include "support/LogRecorder.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

// Creates missing parent folders, so callers can name paths such as Metadata/snes.json directly.
// The file is closed when the function returns, which puts buffered data on disk before the
// catalogue reads it. A failed open marks the test as failed but returns only from this helper.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

const QByteArray kMslug = R"({"title": "Metal Slug", "year": 1996, "developer": "Nazca"})";

struct ShapeCase {
    const char* name;
    QByteArray data;
    // 0 differs from -1: the file decoded but held no entries. Neither leaves a system in
    // bySystem, so the log line tells them apart.
    qsizetype entries;       // -1: the file is skipped
    // Looked at only when entries is above 0; the other cases leave it empty.
    const char* key;         // an entry that must be present
    const char* logFragment; // a line that must be logged
};

class MetadataFileShapes : public ::testing::TestWithParam<ShapeCase> {};

} // namespace

TEST_P(MetadataFileShapes, DecodeOrSkipTheWholeFile)
{
    const ShapeCase& c = GetParam();
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("Metadata/neo-geo.json")), c.data);
    // A well-formed neighbour must load whatever happens to the file under test.
    writeFile(root.filePath(QStringLiteral("Metadata/snes.json")),
              R"({"smw": {"title": "Super Mario World"}})");

    LogRecorder log;
    const MetadataCatalog::Contents contents = MetadataCatalog::loadCatalog(root.path());

    EXPECT_TRUE(contents.bySystem.contains(QStringLiteral("snes")));
    EXPECT_TRUE(contents.merged.contains(QStringLiteral("smw")));
    if (c.entries < 0) {
        EXPECT_FALSE(contents.bySystem.contains(QStringLiteral("neo-geo")));
        // Only smw from the neighbour may remain. In flatYearAsText the valid kof94 beside the bad
        // mslug would make this 2 if entries were kept one by one.
        EXPECT_EQ(contents.merged.size(), 1);
    } else if (c.entries == 0) {
        EXPECT_FALSE(contents.bySystem.contains(QStringLiteral("neo-geo")));
    } else {
        ASSERT_TRUE(contents.bySystem.contains(QStringLiteral("neo-geo")));
        EXPECT_EQ(contents.bySystem.value(QStringLiteral("neo-geo")).size(), c.entries);
        EXPECT_TRUE(contents.merged.contains(QLatin1String(c.key)));
    }
    EXPECT_TRUE(log.contains(QString::fromUtf8(c.logFragment))) << log.lines().join(u'\n').toStdString();
}

// The versioned shape needs both version and games. Without version the file is read as flat, so
// in gamesWithoutVersion "games" itself becomes the one entry and mslug inside it is just an
// unknown field. A version of the wrong type skips the file. An entry may be an empty object, as
// kof94 is, but not null.
INSTANTIATE_TEST_SUITE_P(
    Shapes, MetadataFileShapes,
    ::testing::Values(
        ShapeCase{"versioned",
                  R"({"version": "2.1", "games": {"mslug": )" + kMslug + R"(, "kof94": {}}, "x": 1})", 2,
                  "mslug", "📦 Loaded versioned format: neo-geo.json (version 2.1)"},
        ShapeCase{"flat", R"({"mslug": )" + kMslug + R"(, "MSlug2": {"title": null, "unknown": [1]}})", 2,
                  "MSlug2", "📦 Loaded flat format: neo-geo.json"},
        ShapeCase{"versionAsNumber", R"({"version": 2, "games": {"mslug": )" + kMslug + "}}", -1, "",
                  "Warning: Could not decode metadata from file 'neo-geo.json'. Type mismatch for "},
        ShapeCase{"yearAsText", R"({"version": "1", "games": {"mslug": {"year": "1996"}}})", -1, "",
                  "Type mismatch for '"},
        ShapeCase{"flatYearAsText", R"({"mslug": {"year": "1996"}, "kof94": {}})", -1, "",
                  "Type mismatch for 'Int64'"},
        ShapeCase{"fractionalRating", R"({"mslug": {"rating": 7.5}})", -1, "", "Type mismatch for 'Int64'"},
        ShapeCase{"objectForText", R"({"mslug": {"genre": {"name": "Run and gun"}}})", -1, "",
                  "Type mismatch for 'String'"},
        ShapeCase{"nullEntry", R"({"mslug": null})", -1, "", "Value not found for type 'GameMetadata'"},
        ShapeCase{"notJson", "{\"mslug\": ", -1, "",
                  "It may be malformed or contain invalid JSON. Context: "},
        ShapeCase{"array", R"([{"title": "Metal Slug"}])", -1, "", "Type mismatch for "},
        ShapeCase{"gamesWithoutVersion", R"({"games": {"mslug": )" + kMslug + "}}", 1, "games",
                  "📦 Loaded flat format: neo-geo.json"},
        ShapeCase{"emptyObject", "{}", 0, "",
                  "ℹ️ Info: Metadata file 'neo-geo.json' was loaded but is empty."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MetadataFiles, MissingFilesAreSkippedAndTheTopLevelIsTheFallback)
{
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("neo-geo.json")), R"({"mslug": {"title": "Metal Slug"}})");
    // snes.json exists in both places and the one under Metadata must win; neo-geo.json exists
    // only at the top level and is found there.
    writeFile(root.filePath(QStringLiteral("Metadata/snes.json")), R"({"smw": {}})");
    writeFile(root.filePath(QStringLiteral("snes.json")), R"({"ignored": {}})");

    LogRecorder log;
    const auto contents = MetadataCatalog::loadCatalog(root.path());

    EXPECT_TRUE(contents.merged.contains(QStringLiteral("mslug")));
    EXPECT_TRUE(contents.merged.contains(QStringLiteral("smw")));
    EXPECT_FALSE(contents.merged.contains(QStringLiteral("ignored")));
    EXPECT_TRUE(log.warnings().contains(
        QString::fromUtf8("⚠️ Warning: Metadata file 'arcade.json' not found in bundle. Skipping.")));
    // One entry from each of the two files used: mslug and smw, the latter counted although its
    // object is empty.
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Catalog ready with 2 games from 2 files")));
    EXPECT_TRUE(log.contains(QString::fromUtf8("🎮 Popular games found: mslug")));
}

TEST(MetadataFiles, TheKeyReadWithoutDecodingIsTheKeyTheLoadGives)
{
    // Each tree's files by path; a later tree differs from the first in one file only.
    const QList<QList<std::pair<QString, QByteArray>>> trees{
        {{QStringLiteral("neo-geo.json"), R"({"mslug": {"title": "Metal Slug"}})"},
         {QStringLiteral("Metadata/snes.json"), R"({"smw": {}})"},
         {QStringLiteral("snes.json"), R"({"ignored": {}})"}},
        {{QStringLiteral("neo-geo.json"), R"({"mslug": {"title": "Metal Slug X"}})"},
         {QStringLiteral("Metadata/snes.json"), R"({"smw": {}})"}},
        {{QStringLiteral("neo-geo.json"), R"({"mslug": )"},
         {QStringLiteral("Metadata/snes.json"), R"({"smw": {}})"}},
    };
    LogRecorder log;
    QList<QByteArray> keys;
    for (const auto& files : trees) {
        QTemporaryDir root;
        for (const auto& [path, json] : files)
            writeFile(root.filePath(path), json);
        // Computed separately from the load, yet both must agree for each tree, including the
        // third, whose neo-geo.json breaks off in mid-object and cannot be decoded.
        const QByteArray key = MetadataCatalog::bundledKey(root.path());
        EXPECT_FALSE(key.isEmpty());
        EXPECT_EQ(key, MetadataCatalog::loadCatalog(root.path()).key);
        keys.append(key);
    }
    // Changed content must change the key, whether the new bytes still parse (the second tree) or
    // not (the third).
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_NE(keys[1], keys[2]);
}

// The two files use different shapes, versioned and flat, so the rule for duplicates must hold
// across both. The merged map takes the entry of neo-geo-cd.json, while bySystem keeps both titles
// apart.
TEST(MetadataFiles, LaterFileWinsADuplicateKeyAndEachFileKeepsItsOwn)
{
    QTemporaryDir root;
    // The json delimiter is needed because the title ends in a parenthesis followed by a quote,
    // which would close a plain raw string early. The same goes for the CD title below.
    writeFile(root.filePath(QStringLiteral("Metadata/neo-geo.json")),
              R"json({"version": "1", "games": {"mslug": {"title": "Metal Slug (AES)"}}})json");
    writeFile(root.filePath(QStringLiteral("Metadata/neo-geo-cd.json")),
              R"json({"mslug": {"title": "Metal Slug (CD)"}})json");

    LogRecorder log;
    const auto contents = MetadataCatalog::loadCatalog(root.path());

    EXPECT_EQ(contents.merged.value(QStringLiteral("mslug"))->metadata().titolo,
              QStringLiteral("Metal Slug (CD)"));
    EXPECT_EQ(
        contents.bySystem.value(QStringLiteral("neo-geo")).value(QStringLiteral("mslug"))->metadata().titolo,
        QStringLiteral("Metal Slug (AES)"));
    EXPECT_EQ(contents.bySystem.value(QStringLiteral("neo-geo-cd"))
                  .value(QStringLiteral("mslug"))
                  ->metadata()
                  .titolo,
              QStringLiteral("Metal Slug (CD)"));
    const QString duplicate = QString::fromUtf8("⚠️ Warning: Duplicate metadata key 'mslug' found in "
                                                "'neo-geo-cd.json'. Overwriting value from 'neo-geo.json'.");
    // Counts list elements equal to the full text, so both a second warning and different wording
    // fail.
    EXPECT_EQ(log.warnings().count(duplicate), 1) << log.lines().join(u'\n').toStdString();
}

TEST(GameMetadataDecoding, NullCountsAsMissingAndUnknownKeysAreIgnored)
{
    // Covers three kinds of leniency at once: 1993.0 has no fractional part and reads as 1993, a
    // null rating ends up like the absent description, and the nested object under an unknown key
    // does no harm.
    const auto object =
        QJsonDocument::fromJson(R"({"originalTitle": "Fire Suplex", "year": 1993.0, "rating": null,
        "famitsuScore": 31, "gameModes": "2P", "extra": {"deep": true}})")
            .object();
    const auto metadata = GameMetadata::fromJson(object);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->titoloOriginale, QStringLiteral("Fire Suplex"));
    EXPECT_EQ(metadata->anno, 1993);
    EXPECT_EQ(metadata->voto, std::nullopt);
    EXPECT_EQ(metadata->famitsuScore, 31);
    EXPECT_EQ(metadata->modalita, QStringLiteral("2P"));
    EXPECT_EQ(metadata->descrizione, std::nullopt);

    MetadataDecodeError error;
    // The key passed in is put before the field name in the error context, giving kof94.title, so
    // a message can point to the entry at fault.
    EXPECT_FALSE(GameMetadata::fromJson(QJsonDocument::fromJson(R"({"title": 3})").object(),
                                        QStringLiteral("kof94"), &error));
    EXPECT_EQ(error.kind, MetadataDecodeError::Kind::typeMismatch);
    EXPECT_EQ(error.expectedType, QStringLiteral("String"));
    EXPECT_TRUE(error.context.contains(QStringLiteral("kof94.title")));
}

TEST(MetadataFileName, SystemNamesSelectTheirFile)
{
    // The file names follow no single spelling rule: Neo Geo CD gives neo-geo-cd but PC-Engine CD
    // gives pc-enginecd, and 3DO keeps its capitals. Longer names must not fall to a shorter
    // relative, as with Game Boy Color and Game Boy. A null second member means that no file name
    // is expected.
    const std::pair<const char*, const char*> cases[] = {
        {"Neo Geo", "neo-geo"},
        {"Neo Geo CD", "neo-geo-cd"},
        {"PC-Engine", "pc-engine"},
        {"PC-Engine CD", "pc-enginecd"},
        {"Famicom Disk System", "famicom"},
        {"Nintendo 64", "n64"},
        {"3DO", "3DO"},
        {"Nintendo 3DS", "3ds"},
        {"GameCube", "gamecube"},
        {"PSP", "psp"},
        {"Sega Genesis", "megadrive"},
        {"TurboGrafx-16", "pc-engine"},
        {"Game Boy", "game-boy"},
        {"Game Boy Color", "gameboycolor"},
        {"game_boy_advance", "game-boy-advance"},
        {"Sega 32X", "sega32x"},
        {"32x", "sega32x"},
        {"Sega CD", "segacd"},
        {"Super Nintendo", "snes"},
        {"Nintendo Entertainment System", "nes"},
        {"Sony PlayStation", "psx"},
        {"Master System", "mastersystem"},
        {"Amiga CD32", nullptr},
        {"NAOMI", nullptr},
        {"NAOMI 2", nullptr},
        {"OpenBOR", nullptr},
        {"", nullptr},
    };
    for (const auto& [system, file] : cases) {
        const auto result = MetadataCatalog::metadataFileName(QString::fromUtf8(system));
        if (file)
            EXPECT_EQ(result, QString::fromUtf8(file)) << system;
        else
            EXPECT_EQ(result, std::nullopt) << system;
    }
}

TEST(MetadataFileName, EveryCatalogueFileBelongsToExactlyOneSystem)
{
    // Names that metadataFileName returns although catalogFileNames does not list them. They are
    // left out of the count, or the size check at the end would fail.
    const QStringList withoutFile = {QStringLiteral("3ds"), QStringLiteral("gamecube"),
                                     QStringLiteral("psp")};
    QHash<QString, QStringList> systemsOfFile;
    QStringList withoutName;
    for (const SystemEntry& entry : SystemTable::entries()) {
        const auto file = MetadataCatalog::metadataFileName(entry.system);
        if (!file)
            withoutName.append(entry.system);
        else if (!withoutFile.contains(*file))
            systemsOfFile[*file].append(entry.system);
    }
    // Sorted so that the order of the system table does not matter; the expected list has to be in
    // sorted order as well.
    withoutName.sort();
    EXPECT_EQ(withoutName, (QStringList{"Amiga CD32", "NAOMI", "NAOMI 2", "OpenBOR"}));
    // A file that no system selects gives an empty list and fails with size 0; one shared by two
    // systems fails with 2 and prints both.
    for (const QString& file : MetadataCatalog::catalogFileNames())
        EXPECT_EQ(systemsOfFile.value(file).size(), 1)
            << file.toStdString() << ": " << systemsOfFile.value(file).join(u',').toStdString();
    // With one system found for each listed file, equal sizes also rule out a system that selects
    // a file missing from the list.
    EXPECT_EQ(systemsOfFile.size(), MetadataCatalog::catalogFileNames().size());
}
