#include "CatalogFixture.h"
#include "support/LogRecorder.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Every entry's title names the file and key it came from, so a test can tell which one matched.
MetadataCatalog::Contents fixture()
{
    return catalogContents({
        {QStringLiteral("arcade"), R"({
            "mslug": {"title": "arcade/mslug"},
            "puzzle bobble": {"title": "arcade/puzzle bobble"},
            "gamecube title": {"title": "arcade/gamecube title"}})"},
        {QStringLiteral("neo-geo"), R"({
            "mslug": {"title": "neo-geo/mslug", "description": "Run and gun"},
            "metal slug": {"title": "neo-geo/metal slug"},
            "MSlug2": {"title": "neo-geo/MSlug2"},
            "samsho": {"title": "Samurai Shodown", "originalTitle": "Samurai Spirits"},
            "kof94": {"title": "The King of Fighters '94"},
            "punct": {"title": "!!!"}})"},
        {QStringLiteral("neo-geo-cd"), R"({"metalslugx": {"title": "neo-geo-cd/metalslugx"}})"},
        {QStringLiteral("snes"), R"({"smw": {"title": "Super Mario World"}})"},
    });
}

class MetadataLookup : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(processEventsUntil([&] { return !catalog.isLoading(); }));
    }

    std::optional<QString> matchedTitle(const QString& title, const QString& rom, const QString& system)
    {
        const auto metadata = catalog.metadataFor(scannedGame(title, rom, system));
        return metadata ? metadata->titolo : std::nullopt;
    }

    MetadataCatalog catalog{[] { return fixture(); }};
};

struct LookupCase {
    const char* title;
    const char* rom;
    const char* system;
    const char* expected; // title of the matched entry, nullptr for no match
};

} // namespace

TEST_F(MetadataLookup, PassesAndScopes)
{
    const LookupCase cases[] = {
        // The ROM set name, in the system's own file before the merged catalogue.
        {"Whatever", "/roms/NeoGeoAES/mslug.zip", "Neo Geo", "neo-geo/mslug"},
        // Region tags: the stripped form finds "metal slug"; the full name normalises to metalslugusa.
        {"Metal Slug (USA)", "/roms/NeoGeoAES/Metal Slug (USA).zip", "Neo Geo", "neo-geo/metal slug"},
        // Punctuation drops out of the normalised key: "Metal Slug X [!]" -> metalslugx in the CD file.
        {"Metal Slug X [!]", "/roms/NeoGeoCD/Metal Slug X [!].chd", "Neo Geo CD", "neo-geo-cd/metalslugx"},
        // A key with capitals is reached only through the normalised index.
        {"x", "/roms/NeoGeoAES/mslug2.zip", "Neo Geo", "neo-geo/MSlug2"},
        {"x", "/roms/NeoGeoAES/MSlug2.zip", "Neo Geo", "neo-geo/MSlug2"},
        // The folder holding the ROM is a candidate too.
        {"disc 1", "/roms/NeoGeoAES/kof94/disc1.chd", "Neo Geo", "The King of Fighters '94"},
        // Not in the system's file: the merged catalogue is searched next.
        {"Puzzle Bobble", "/roms/NeoGeoAES/pbobblen.zip", "Neo Geo", "arcade/puzzle bobble"},
        // Title comparison over the system's file, original titles included.
        {"Samurai Spirits", "/roms/NeoGeoAES/samsh.zip", "Neo Geo", "Samurai Shodown"},
        {"the KING of fighters 94", "/roms/NeoGeoAES/k94.zip", "Neo Geo", "The King of Fighters '94"},
        // A system with a file name but no loaded file gets nothing, even for a known title.
        {"gamecube title", "/roms/GameCube/gamecube title.iso", "GameCube", nullptr},
        // A system without a file name searches the whole catalogue.
        {"Metal Slug", "/roms/NAOMI/ms.zip", "NAOMI", "neo-geo/metal slug"},
        {"mslug", "/roms/OpenBOR/x.pak", "OpenBOR", "neo-geo/mslug"},
        // A title with nothing but punctuation matches no entry, not one with an equally empty key.
        {"???", "/roms/NeoGeoAES/unknown.zip", "Neo Geo", nullptr},
        {"Nothing Like It", "/roms/SNES/nothing.sfc", "SNES", nullptr},
    };
    for (const LookupCase& c : cases) {
        const auto title =
            matchedTitle(QString::fromUtf8(c.title), QString::fromUtf8(c.rom), QString::fromUtf8(c.system));
        if (c.expected)
            EXPECT_EQ(title, QString::fromUtf8(c.expected)) << c.rom;
        else
            EXPECT_EQ(title, std::nullopt) << c.rom << " -> " << title.value_or(QString()).toStdString();
    }
}

TEST_F(MetadataLookup, PerFolderFileWinsAndABadOneIsIgnored)
{
    QTemporaryDir roms;
    const QString folder = roms.filePath(QStringLiteral("NeoGeoAES"));
    QDir().mkpath(folder);
    const QString rom = folder + QStringLiteral("/mslug.zip");
    const auto writePerGame = [&](const QByteArray& data) {
        QFile file(folder + QStringLiteral("/gamemetadata.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    };

    writePerGame(R"({"title": "From the folder", "description": "Mine"})");
    EXPECT_EQ(matchedTitle(QStringLiteral("Metal Slug"), rom, QStringLiteral("Neo Geo")),
              QStringLiteral("From the folder"));
    // The file is read afresh on every lookup.
    writePerGame(R"({"title": "Edited"})");
    EXPECT_EQ(matchedTitle(QStringLiteral("Metal Slug"), rom, QStringLiteral("Neo Geo")),
              QStringLiteral("Edited"));

    for (const QByteArray& bad :
         {QByteArray(R"([{"title": "x"}])"), QByteArray(R"({"year": "1996"})"), QByteArray("{not json")}) {
        writePerGame(bad);
        LogRecorder log;
        EXPECT_EQ(matchedTitle(QStringLiteral("Metal Slug"), rom, QStringLiteral("Neo Geo")),
                  QStringLiteral("neo-geo/mslug"))
            << bad.constData();
        EXPECT_TRUE(log.contains(QStringLiteral("Warning: Failed to load per-game metadata from ") + folder +
                                 QStringLiteral("/gamemetadata.json: ")))
            << log.lines().join(u'\n').toStdString();
    }
}

TEST_F(MetadataLookup, OnePassReadsEachFolderFileOnce)
{
    QTemporaryDir roms;
    const QString folder = roms.filePath(QStringLiteral("NeoGeoAES"));
    QDir().mkpath(folder);
    const auto writePerGame = [&](const QByteArray& data) {
        QFile file(folder + QStringLiteral("/gamemetadata.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    };
    const auto game = [&](const char* name) {
        return scannedGame(QString::fromUtf8(name),
                           folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".zip"),
                           QStringLiteral("Neo Geo"));
    };

    writePerGame(R"({"title": "First read"})");
    MetadataCatalog::FolderFiles pass;
    LogRecorder log;
    EXPECT_EQ(catalog.metadataFor(game("mslug"), &pass)->titolo, QStringLiteral("First read"));
    writePerGame(R"({"title": "Written during the pass"})");
    EXPECT_EQ(catalog.metadataFor(game("kof94"), &pass)->titolo, QStringLiteral("First read"));
    // Each game still logs where its record came from.
    for (const char* title : {"mslug", "kof94"})
        EXPECT_TRUE(
            log.contains(QStringLiteral("✅ Loaded per-game metadata for '%1' from: %2/gamemetadata.json")
                             .arg(QLatin1String(title), folder)))
            << log.lines().join(u'\n').toStdString();

    MetadataCatalog::FolderFiles nextPass;
    EXPECT_EQ(catalog.metadataFor(game("mslug"), &nextPass)->titolo,
              QStringLiteral("Written during the pass"));

    // A bad file is read once and warned about for every game of the pass, which then falls back
    // to the catalogue.
    writePerGame("{not json");
    MetadataCatalog::FolderFiles badPass;
    LogRecorder badLog;
    EXPECT_EQ(catalog.metadataFor(game("mslug"), &badPass)->titolo, QStringLiteral("neo-geo/mslug"));
    EXPECT_EQ(catalog.metadataFor(game("MSlug2"), &badPass)->titolo, QStringLiteral("neo-geo/MSlug2"));
    EXPECT_EQ(badLog.warnings().filter(QStringLiteral("Failed to load per-game metadata")).size(), 2)
        << badLog.lines().join(u'\n').toStdString();
}

TEST(MetadataKeys, NormalisedAndStrippedForms)
{
    const std::pair<const char*, const char*> normalised[] = {
        {"Metal Slug X", "metalslugx"},
        {"metal-slug x", "metalslugx"},
        {"Métal Slug X", "metalslugx"},
        {"3 Count Bout", "3countbout"},
        {"ＭＳＬＵＧ　２", "mslug2"},
        {"Pokémon Gold", "pokemongold"},
        {"ストリートファイター", "ストリートファイター"},
        {"(!) ~ []", ""},
    };
    for (const auto& [text, key] : normalised)
        EXPECT_EQ(MetadataCatalog::normalizedKey(QString::fromUtf8(text)), QString::fromUtf8(key)) << text;

    const std::pair<const char*, const char*> stripped[] = {
        {"Metal Slug (USA) [!]", "Metal Slug"},
        {"Metal Slug (USA]", "Metal Slug"},
        {"Bomberman '94 (Japan) (Rev 1)  Extra", "Bomberman '94 Extra"},
        {"  Spaced \t Out  ", "Spaced Out"},
        {"Open (bracket", "Open (bracket"},
        {"(Japan)", ""},
        {"A (b (c) d) e", "A d) e"},
        {"[a)b", "b"},
        {"A(B)C", "AC"},
        {"((x))", ")"},
        {"Tab\there\v(x)\vend", "Tab here end"},
        {"] Close first (y) ok", "] Close first ok"},
        {"Métal  Slug (Europe)\t", "Métal Slug"},
    };
    for (const auto& [text, result] : stripped)
        EXPECT_EQ(MetadataCatalog::strippedTitle(QString::fromUtf8(text)), QString::fromUtf8(result)) << text;
}
