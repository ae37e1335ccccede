/*
 * Checks how catalogue metadata fills in a scanned game and when the catalogue is loaded. The
 * field rules are mostly tested on applyMetadata with a parsed entry. The loading tests pass a
 * loader function to MetadataCatalog, block it with a promise or count its calls, and process
 * events until the load or the coroutine is done. enrich answers at once with what is loaded,
 * while enrichAsync waits for a running load up to the given limit and then loads by itself.
 */
#include "CatalogFixture.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <atomic>
#include <future>

namespace {

// EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value, so a
// failed parse is recorded and the test goes on with an empty entry.
GameMetadata entry(const QByteArray& json)
{
    const auto metadata = GameMetadata::fromJson(QJsonDocument::fromJson(json).object());
    EXPECT_TRUE(metadata);
    return metadata.value_or(GameMetadata{});
}

// The year 1996 and rating 9 differ from the scanner's 1990 and 7, so a filled field can be told
// from an untouched one. Some tests embed this text under the key "mslug" to make a catalogue.
const QByteArray kFullEntry = R"({"title": "Metal Slug", "originalTitle": "Metal Slug: Super Vehicle-001",
    "releaseDate": "1996-04-19", "genre": "Run and gun", "theme": "War", "origin": "Japan",
    "development": "Nazca", "publisher": "SNK", "gameModes": "1-2 players", "description": "Real text",
    "rating": 9, "developer": "Nazca Corporation", "year": 1996, "famitsuScore": 32,
    "image": "cover.png", "video": "clip.mp4", "canonicalTitle": "metal slug", "schemaVersion": "2"})";

Game neoGeoGame()
{
    return scannedGame(QStringLiteral("Metal Slug (USA)"), QStringLiteral("/roms/NeoGeoAES/mslug.zip"),
                       QStringLiteral("Neo Geo"));
}

// Opens a blocked loader when the test ends, also after a failed assertion, so the catalogue's
// destructor does not wait for ever. Declare it after the catalogue.
struct Release {
    std::promise<void>& promise;
    ~Release()
    {
        // After a test has released the loader itself, set_value throws because the promise is
        // already satisfied. An exception leaving the destructor would end the whole test program.
        try {
            promise.set_value();
        } catch (const std::future_error&) {
        }
    }
};

} // namespace

TEST(MetadataEnrich, PlaceholderFieldsAreFilledAndLookupOnlyFieldsAreNot)
{
    Game game = neoGeoGame();
    // Whitespace around the placeholder description and a genre of nothing but whitespace must not
    // pass for real values.
    game.descrizione = QStringLiteral("  Gioco per Neo Geo.\n");
    game.genere = QStringLiteral(" \t");
    const Game result = MetadataCatalog::applyMetadata(game, entry(kFullEntry));

    EXPECT_EQ(result.titoloOriginale, QStringLiteral("Metal Slug: Super Vehicle-001"));
    EXPECT_EQ(result.dataPubblicazione, QStringLiteral("1996-04-19"));
    EXPECT_EQ(result.genere, QStringLiteral("Run and gun"));
    EXPECT_EQ(result.tema, QStringLiteral("War"));
    EXPECT_EQ(result.origine, QStringLiteral("Japan"));
    EXPECT_EQ(result.sviluppo, QStringLiteral("Nazca"));
    EXPECT_EQ(result.pubblicazione, QStringLiteral("SNK"));
    EXPECT_EQ(result.modalita, QStringLiteral("1-2 players"));
    EXPECT_EQ(result.descrizione, QStringLiteral("Real text"));
    EXPECT_EQ(result.voto, 9);
    EXPECT_EQ(result.famitsuScore, 32);
    EXPECT_EQ(result.sviluppatore, QStringLiteral("Nazca Corporation"));
    EXPECT_EQ(result.anno, 1996);
    // The entry's title, image, video and canonical title only serve the lookup.
    EXPECT_EQ(result.titolo, QStringLiteral("Metal Slug (USA)"));
    EXPECT_EQ(result.immagine, std::nullopt);
    EXPECT_EQ(result.video, std::nullopt);
    EXPECT_EQ(result.canonicalTitle, std::nullopt);
    EXPECT_EQ(result.rom, game.rom);
    EXPECT_EQ(result.core, game.core);
    EXPECT_EQ(result.system, game.system);
}

TEST(MetadataEnrich, RealValuesAreKept)
{
    Game game = neoGeoGame();
    game.anno = 1991;
    game.voto = 8;
    game.famitsuScore = 30;
    game.sviluppatore = QStringLiteral("Capcom");
    game.descrizione = QStringLiteral("Written by hand");
    game.genere = QStringLiteral("Shooter");
    const Game result = MetadataCatalog::applyMetadata(game, entry(kFullEntry));

    EXPECT_EQ(result.anno, 1991);
    EXPECT_EQ(result.voto, 8);
    EXPECT_EQ(result.famitsuScore, 30);
    EXPECT_EQ(result.sviluppatore, QStringLiteral("Capcom"));
    EXPECT_EQ(result.descrizione, QStringLiteral("Written by hand"));
    EXPECT_EQ(result.genere, QStringLiteral("Shooter"));
    // The game had no theme, so it is still filled: each field is decided on its own.
    EXPECT_EQ(result.tema, QStringLiteral("War"));
}

TEST(MetadataEnrich, NumbersFollowTheirOwnPlaceholders)
{
    struct Case {
        qint64 anno, voto;
        std::optional<qint64> famitsu;
        qint64 annoAfter, votoAfter;
        std::optional<qint64> famitsuAfter;
    };
    // A year of 1990 or 0 and a rating of 7 are placeholders, as is a Famitsu score that is absent
    // or 0. A rating of 0 is not and stays, as the last row shows next to its real year 2001.
    const Case cases[] = {
        {1990, 7, std::nullopt, 1996, 9, 32},
        {0, 7, 0, 1996, 9, 32},
        {1991, 6, 12, 1991, 6, 12},
        {2001, 0, 1, 2001, 0, 1},
    };
    for (const Case& c : cases) {
        Game game = neoGeoGame();
        game.anno = c.anno;
        game.voto = c.voto;
        game.famitsuScore = c.famitsu;
        const Game result = MetadataCatalog::applyMetadata(game, entry(kFullEntry));
        EXPECT_EQ(result.anno, c.annoAfter) << c.anno;
        EXPECT_EQ(result.voto, c.votoAfter) << c.voto;
        EXPECT_EQ(result.famitsuScore, c.famitsuAfter);
    }
    // An entry without the numbers leaves the placeholders alone.
    const Game untouched = MetadataCatalog::applyMetadata(neoGeoGame(), entry("{}"));
    EXPECT_EQ(untouched.anno, 1990);
    EXPECT_EQ(untouched.voto, 7);
    EXPECT_EQ(untouched.famitsuScore, std::nullopt);
    EXPECT_EQ(untouched.sviluppatore, QStringLiteral("Unknown"));
}

TEST(MetadataEnrich, PlaceholderDevelopersAreReplaced)
{
    struct Case {
        const char* developer;
        const char* system;
        bool replaced;
    };
    // Besides "Unknown", "Various" and blank text, the maker of the console counts as a
    // placeholder, but only on its own system: Sony gives way on PSX and stays on Saturn, SNK
    // gives way on Neo Geo CD and stays on OpenBOR. Case and outer whitespace are ignored. Sega on
    // "sega cd" is kept.
    const Case cases[] = {
        {"Unknown", "Neo Geo", true}, {"unknown", "Neo Geo", true},
        {"  ", "PSX", true},          {"", "PSX", true},
        {"VARIOUS", "Amiga", true},   {" sony\n", "PSX", true},
        {"SNK", "Neo Geo CD", true},  {"Sony", "Saturn", false},
        {"SNK", "OpenBOR", false},    {"Capcom", "Arcade", false},
        {"Sega", "sega cd", false},
    };
    for (const Case& c : cases) {
        Game game = neoGeoGame();
        game.sviluppatore = QString::fromUtf8(c.developer);
        game.system = QString::fromUtf8(c.system);
        const Game result = MetadataCatalog::applyMetadata(game, entry(R"({"developer": "Nazca"})"));
        EXPECT_EQ(result.sviluppatore == QStringLiteral("Nazca"), c.replaced)
            << c.developer << " / " << c.system;
    }
}

TEST(MetadataEnrich, PlaceholderDescriptionBecomesAbsentWhenTheEntryHasNone)
{
    // The entry has only a genre, yet the placeholder text is cleared to no value instead of
    // staying in the game. The final full stop is optional.
    for (const char* placeholder : {"Gioco per Neo Geo.", "Gioco per Neo Geo", "", " \n "}) {
        Game game = neoGeoGame();
        game.descrizione = QString::fromUtf8(placeholder);
        EXPECT_EQ(MetadataCatalog::applyMetadata(game, entry(R"({"genre": "Fighting"})")).descrizione,
                  std::nullopt)
            << placeholder;
    }
}

TEST(MetadataEnrich, UserEditedGamesAndMissesAreReturnedUnchanged)
{
    MetadataCatalog catalog([] {
        return catalogContents({{QStringLiteral("neo-geo"), R"({"mslug": )" + kFullEntry + "}"}});
    });
    // Construction starts the load, and its end is noticed only while events are processed, so the
    // test has to pump them before it looks anything up.
    ASSERT_TRUE(processEventsUntil([&] { return !catalog.isLoading(); }));

    Game edited = neoGeoGame();
    edited.userEdited = true;
    // An empty description would be cleared in an ordinary game, so finding it again shows that an
    // edited game is left wholly alone.
    edited.descrizione = QString();
    const Game result = catalog.enrich(edited);
    EXPECT_EQ(result.descrizione, QString());
    EXPECT_EQ(result.anno, 1990);
    EXPECT_EQ(result.sviluppatore, QStringLiteral("Unknown"));

    Game unknown = scannedGame(QStringLiteral("Nope"), QStringLiteral("/roms/NeoGeoAES/nope.zip"),
                               QStringLiteral("Neo Geo"));
    unknown.descrizione = QStringLiteral("Gioco per Neo Geo.");
    // On a miss even the placeholder description stays; it is cleared only when an entry is
    // applied.
    EXPECT_EQ(catalog.enrich(unknown).descrizione, QStringLiteral("Gioco per Neo Geo."));

    // An ordinary game is enriched by the same catalogue, so the unchanged results above do not
    // come from an empty one.
    EXPECT_EQ(catalog.enrich(neoGeoGame()).anno, 1996);
}

TEST(MetadataLoading, EnrichDoesNotWaitButEnrichAsyncWaitsForTheRunningLoad)
{
    std::promise<void> release;
    // A shared future can be copied into the loader and waited on again; once released it returns
    // at once.
    std::shared_future<void> released = release.get_future().share();
    // With a limit of one hour, it is the release and not the timeout that lets enrichAsync
    // finish.
    MetadataCatalog catalog(
        [released] {
            released.wait();
            return catalogContents({{QStringLiteral("neo-geo"), R"({"mslug": )" + kFullEntry + "}"}});
        },
        std::chrono::hours(1));
    Release guard{release};

    EXPECT_TRUE(catalog.isLoading());
    // The placeholder year comes back because the loader is still blocked.
    EXPECT_EQ(catalog.enrich(neoGeoGame()).anno, 1990);

    QCoro::Task<Game> task = catalog.enrichAsync(neoGeoGame());
    // Gives the task a chance to finish too early, which the next check would catch.
    drainEvents();
    EXPECT_FALSE(task.isReady());

    release.set_value();
    ASSERT_TRUE(processEventsUntil([&] { return task.isReady(); }));
    EXPECT_EQ(QCoro::waitFor(task).anno, 1996);
}

TEST(MetadataLoading, WhenTheWaitRunsOutTheCallLoadsTheCatalogueItself)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls = 0;
    MetadataCatalog catalog(
        [&calls, released] {
            // Only the first call blocks. The second, made by enrichAsync once its wait of zero
            // has run out, passes straight through. The counter is atomic because the loader may
            // run on another thread.
            if (++calls == 1)
                released.wait();
            return catalogContents({{QStringLiteral("neo-geo"), R"({"mslug": )" + kFullEntry + "}"}});
        },
        std::chrono::milliseconds(0));
    Release guard{release};
    // The initial load must be the one that blocks.
    ASSERT_TRUE(processEventsUntil([&] { return calls >= 1; }));

    QCoro::Task<Game> task = catalog.enrichAsync(neoGeoGame());
    ASSERT_TRUE(processEventsUntil([&] { return task.isReady(); }));
    // The first load is still held here, so the year can only come from the second one.
    EXPECT_EQ(QCoro::waitFor(task).anno, 1996);
    EXPECT_EQ(calls, 2);
    // The catalogue no longer counts as loading, although the first loader is blocked until the
    // guard releases it.
    EXPECT_FALSE(catalog.isLoading());
}

TEST(MetadataLoading, AnEmptyCatalogueIsLoadedOnceForTheProcess)
{
    std::atomic<int> calls = 0;
    MetadataCatalog catalog(
        [&calls] {
            ++calls;
            return MetadataCatalog::Contents{};
        },
        std::chrono::milliseconds(0));
    // From here on the empty result must count as loaded.
    ASSERT_TRUE(processEventsUntil([&] { return !catalog.isLoading(); }));

    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(catalog.enrich(neoGeoGame()).anno, 1990);
        EXPECT_FALSE(catalog.isLoading());
        // A reload would leave a load running, and with no wait allowed the call would load again.
        EXPECT_EQ(QCoro::waitFor(catalog.enrichAsync(neoGeoGame())).anno, 1990);
    }
    // Ten lookups, five of each sort, have not called the loader again.
    EXPECT_EQ(calls, 1);
}

TEST(MetadataLoading, AnInstallReplacesTheWholeCatalogueAndItsIndexes)
{
    MetadataCatalog catalog([] {
        return catalogContents({{QStringLiteral("neo-geo"), R"({"MSlug": {"title": "old"}})"}});
    });
    ASSERT_TRUE(processEventsUntil([&] { return !catalog.isLoading(); }));
    // The title is "old", so the match with mslug.zip comes from the key "MSlug", regardless of
    // case.
    ASSERT_TRUE(catalog.metadataFor(neoGeoGame()));

    catalog.updateCatalog(catalogContents({{QStringLiteral("snes"), R"({"smw": {"title": "new"}})"}}));

    // The old entry must be gone from the lookup too, and not merely be joined by the new one.
    EXPECT_EQ(catalog.metadataFor(neoGeoGame()), std::nullopt);
    const auto snes = catalog.metadataFor(scannedGame(
        QStringLiteral("Super Mario World"), QStringLiteral("/roms/SNES/SMW.sfc"), QStringLiteral("SNES")));
    ASSERT_TRUE(snes);
    EXPECT_EQ(snes->titolo, QStringLiteral("new"));
}
