/*
 * Checks when an enrichment noted in one run may be relied on in a later one. A pass stamps the
 * folders of its games and notes the games as enriched; the ledger records the pass and is written
 * to a file. A later start reads that file, begins a new pass and asks whether a game can stay as
 * it is. That holds only if the catalogue key, the folder's stamp and the game are all unchanged
 * and the file is intact.
 */
#include "library/EnrichmentLedger.h"
#include "RuleTestGames.h"
#include "support/FileTree.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

const QByteArray kCatalogue = QByteArrayLiteral("catalogue A");

// A ledger kept in a temporary folder, its folders' files stamped from `stamps`.
class EnrichmentLedgerTest : public ::testing::Test {
  public:
    EnrichmentLedger::Stamper stamper()
    {
        // Looks the stamp up at the time of the call, so a test can change `stamps` after a ledger
        // was made. A folder without an entry gets a default Stamp.
        return [this](const QString& folder) { return stamps.value(folder); };
    }
    // A ledger of this process that saw `games` leave an enrichment under `key`, written to `path`.
    void writeEnriched(const QList<Game>& games, const QByteArray& key)
    {
        EnrichmentLedger ledger(stamper());
        EnrichmentLedger::Pass pass = ledger.begin(1, key);
        // The games' folders are stamped before the games are noted, and the pass is then moved
        // into the ledger; it must not be used after that.
        pass.stampFoldersOf(games);
        pass.noteEnriched(games);
        ledger.record(std::move(pass));
        ledger.write(path);
    }
    // Whether a pass of a later start over the ledger read from `path` keeps `game` as it is.
    bool keptNextStart(const Game& game, const QByteArray& key)
    {
        // Generation 7 differs from the 1 used for writing, so the game can be kept only through
        // the key and the stamps, not as work of the same process.
        EnrichmentLedger::Pass pass = EnrichmentLedger::read(path, stamper()).begin(7, key);
        pass.stampFolderOf(game);
        return pass.stampedAlready(game);
    }

    QTemporaryDir dir;
    QByteArray catalogue = kCatalogue; // of the later start
    // Uses `dir`, so it has to be declared after it.
    QString path = dir.filePath(QStringLiteral("cache/Enrichment.ledger"));
    QHash<QString, EnrichmentLedger::Stamp> stamps{{QStringLiteral("/r/Arcade"), {true, 10, 1000}}};
    Game game = testGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip"), QStringLiteral("Arcade"),
                         QStringLiteral("fbneo"));
};

} // namespace

TEST_F(EnrichmentLedgerTest, ALaterStartKeepsOnlyWhatTheSameCatalogueAndFolderFileLeft)
{
    struct Case {
        const char* name;
        std::function<void(EnrichmentLedgerTest&)> change; // after the ledger was written
        bool kept;
    };
    const QList<Case> cases{
        {"nothing changed", [](EnrichmentLedgerTest&) {}, true},
        {"another catalogue", [](EnrichmentLedgerTest& t) { t.catalogue = QByteArrayLiteral("catalogue B"); },
         false},
        {"a catalogue without key", [](EnrichmentLedgerTest& t) { t.catalogue.clear(); }, false},
        {"the folder's file changed",
         [](EnrichmentLedgerTest& t) { t.stamps[QStringLiteral("/r/Arcade")].modifiedNs += 1; }, false},
        {"the game changed", [](EnrichmentLedgerTest& t) { t.game.genere = QStringLiteral("Shooter"); },
         false},
        {"the ledger is missing", [](EnrichmentLedgerTest& t) { QFile::remove(t.path); }, false},
        {"the ledger is damaged",
         [](EnrichmentLedgerTest& t) {
             // Flips one bit in the middle of the file. The size stays the same, so the damage has
             // to be noticed from the content.
             QByteArray bytes = FileTree::read(t.path);
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
             FileTree::write(t.path, bytes);
         },
         false},
        {"the ledger is cut short",
         [](EnrichmentLedgerTest& t) { FileTree::write(t.path, FileTree::read(t.path).chopped(9)); }, false},
        {"the ledger is empty", [](EnrichmentLedgerTest& t) { FileTree::write(t.path, QByteArray()); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row may have changed the catalogue, the stamp, the game or the file, so all
        // four are set up afresh.
        catalogue = kCatalogue;
        stamps[QStringLiteral("/r/Arcade")] = {true, 10, 1000};
        game = testGame(QStringLiteral("Alpha"), QStringLiteral("/r/Arcade/a.zip"), QStringLiteral("Arcade"),
                        QStringLiteral("fbneo"));
        writeEnriched({game}, kCatalogue);
        ASSERT_TRUE(QFile::exists(path));
        // The change falls between writing and reading, as if it happened while the program was
        // closed.
        c.change(*this);
        EXPECT_EQ(keptNextStart(game, catalogue), c.kept);
    }
}

TEST_F(EnrichmentLedgerTest, NothingIsWrittenWithoutACatalogueKey)
{
    // The empty key must keep the file from being created at all, not just make it useless later.
    writeEnriched({game}, QByteArray());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(EnrichmentLedgerTest, ALedgerReadFromTheFileGoesOnUnderTheSameCatalogue)
{
    const Game beta = testGame(QStringLiteral("Beta"), QStringLiteral("/r/Arcade/b.zip"),
                               QStringLiteral("Arcade"), QStringLiteral("fbneo"));
    writeEnriched({game}, kCatalogue);
    EnrichmentLedger ledger = EnrichmentLedger::read(path, stamper());
    EnrichmentLedger::Pass pass = ledger.begin(3, kCatalogue);
    // The game is known from the file and carried over. Beta lies in the same folder with the same
    // stamp but was not noted before, so an unchanged folder alone is not enough.
    EXPECT_TRUE(pass.recordUnchanged(game));
    EXPECT_FALSE(pass.recordUnchanged(beta));
    pass.stampFoldersOf({game, beta});
    pass.noteEnriched(QList<Game>{game, beta});
    ledger.record(std::move(pass));

    // Both games hold in this process (generation 3, the key not asked) and, once written, in
    // the next start.
    for (const Game& g : {game, beta}) {
        EnrichmentLedger::Pass here = ledger.begin(3);
        here.stampFolderOf(g);
        EXPECT_TRUE(here.stampedAlready(g)) << g.titolo.toStdString();
    }
    ledger.write(path);
    EXPECT_TRUE(keptNextStart(game, kCatalogue));
    EXPECT_TRUE(keptNextStart(beta, kCatalogue));
}
