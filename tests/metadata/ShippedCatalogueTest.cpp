#include "CatalogFixture.h"
#include "support/LogRecorder.h"

#include "scanning/ROMScanner.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>

// The catalogue built into the application, loaded through the real loader once for the suite.
class ShippedCatalogue : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        LogRecorder log;
        s_contents = new MetadataCatalog::Contents(MetadataCatalog::loadCatalog());
        s_log = new QStringList(log.infos());
        s_warnings = new QStringList(log.warnings());
    }
    static void TearDownTestSuite()
    {
        delete s_contents;
        delete s_log;
        delete s_warnings;
        s_contents = nullptr;
        s_log = nullptr;
        s_warnings = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(processEventsUntil([&] { return !catalog.isLoading(); }));
    }

    // A freshly scanned game of the ROM file: the scanner's title and placeholder values.
    static Game scanned(const QString& system, const QString& folder, const QString& fileName)
    {
        return scannedGame(ROMScanner::cleanGameName(fileName),
                           QStringLiteral("/nonexistent/roms/%1/%2").arg(folder, fileName), system);
    }

    static MetadataCatalog::Contents* s_contents;
    static QStringList* s_log; // the information lines of the load
    static QStringList* s_warnings;
    MetadataCatalog catalog{[] { return *s_contents; }};
};

MetadataCatalog::Contents* ShippedCatalogue::s_contents = nullptr;
QStringList* ShippedCatalogue::s_log = nullptr;
QStringList* ShippedCatalogue::s_warnings = nullptr;

TEST_F(ShippedCatalogue, TheKeyOfTheBundledFilesAsStoredIsTheKeyTheLoadGives)
{
    // The key a start reads early prints the bundled files as stored, without unpacking them; a
    // ledger kept under the loaded catalogue's key is trusted by it.
    EXPECT_FALSE(s_contents->key.isEmpty());
    EXPECT_EQ(MetadataCatalog::bundledKey(), s_contents->key);
}

TEST_F(ShippedCatalogue, EveryFileDecodesInTheVersionedShape)
{
    const QStringList& log = *s_log;
    for (const QString& name : MetadataCatalog::catalogFileNames()) {
        const QString prefix = QStringLiteral("📦 Loaded versioned format: %1.json (version ").arg(name);
        EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(), [&](const QString& l) {
            return l.startsWith(prefix);
        })) << name.toStdString();
        // 3DO has no free game list: its file is there, but empty.
        EXPECT_EQ(s_contents->bySystem.value(name).isEmpty(), name == QLatin1String("3DO"))
            << name.toStdString();
    }
    EXPECT_TRUE(log.contains(
        QStringLiteral("✅ Catalog ready with %1 games from 22 files").arg(s_contents->merged.size())));
    // Keys shared by two files (one title on several systems) are the only warnings.
    for (const QString& line : *s_warnings)
        EXPECT_TRUE(line.contains(QLatin1String("Duplicate metadata key"))) << line.toStdString();
}

TEST_F(ShippedCatalogue, RealRomNamesAreFound)
{
    struct Case {
        const char* system;
        const char* folder;
        const char* fileName;
        const char* title; // of the entry found
    };
    const Case cases[] = {
        {"NES", "NES", "Super Mario Bros. (Europe).nes", "Super Mario Bros."},
        {"Megadrive", "Megadrive", "sonic the hedgehog (usa, europe).md", "Sonic the Hedgehog"},
        {"Neo Geo", "NeoGeoAES", "mslug.zip", "Metal Slug - Super Vehicle-001"},
        {"Arcade", "Arcade", "dkong.zip", "Donkey Kong"},
        {"SNES", "SNES", "Super Metroid (Japan, USA) (En,Ja).sfc", "Super Metroid"},
        {"PSX", "PSX", "Final Fantasy VII (USA) (Disc 1).cue", "Final Fantasy VII"},
        {"Megadrive", "Megadrive", "Bare Knuckle - Ikari no Tekken (Japan).md",
         "Bare Knuckle - Ikari no Tekken"},
    };
    for (const Case& c : cases) {
        const Game game =
            scanned(QLatin1String(c.system), QLatin1String(c.folder), QString::fromUtf8(c.fileName));
        const auto metadata = catalog.metadataFor(game);
        ASSERT_TRUE(metadata) << c.fileName;
        EXPECT_EQ(metadata->titolo, QString::fromUtf8(c.title)) << c.fileName;
    }
}

TEST_F(ShippedCatalogue, EnrichingFillsYearAndPublisherButNotTheTitle)
{
    const Game game = scanned(QStringLiteral("NES"), QStringLiteral("NES"),
                              QStringLiteral("Super Mario Bros. (Europe).nes"));
    ASSERT_EQ(game.anno, 1990);
    ASSERT_EQ(game.pubblicazione, std::nullopt);

    const Game enriched = catalog.enrich(game);

    EXPECT_EQ(enriched.anno, 1985);
    EXPECT_EQ(enriched.pubblicazione, QStringLiteral("Nintendo"));
    EXPECT_EQ(enriched.titolo, game.titolo);
}
