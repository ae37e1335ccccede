/*
 * Checks how a game library is sorted, searched, filtered and turned into the list on display. The
 * rules work on row numbers into a list of games, together with a search index built from that
 * same list, so a test that edits games must bring the index up to date before asking for rows
 * again. Small helpers turn the resulting rows back into titles, which lets expectations be
 * written as readable lists. Updated indexes are compared with freshly built ones, and title
 * orders with a plain stable sort by a collator, so the reference results come from a simpler path
 * than the one under test.
 */
#include "ui/browser/BrowserRules.h"

#include "support/GameBuilder.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <functional>

namespace {

// The default path places the game in a SNES folder, and the developer is fixed to Studio, so a
// search for "studio" finds a game from here unless its developer is changed. Tests that look
// games up by id rely on separate calls giving different ids.
Game makeGame(const QString& title, const QString& rom = QStringLiteral("/roms/SNES/game.sfc"))
{
    return GameBuilder()
        .titolo(title)
        .rom(rom)
        .system(QStringLiteral("SNES"))
        .sviluppatore(QStringLiteral("Studio"));
}

// Rows are positions in the given list and must lie within it. Two games with the same title look
// alike in the result, so a swap between them stays unseen unless their spelling differs, as with
// "Alpha" and "alpha".
QStringList titles(const QList<Game>& games, const BrowserRules::Rows& rows)
{
    QStringList list;
    for (qsizetype row : rows)
        list.append(games.at(row).titolo);
    return list;
}

// Gives the rows 0 to size - 1, which is library order, the order that stable sorts keep for ties.
// An empty list gives no rows.
BrowserRules::Rows all(const QList<Game>& games)
{
    BrowserRules::Rows rows;
    for (qsizetype i = 0; i < games.size(); ++i)
        rows.append(i);
    return rows;
}

// Builds a new index for each call, so index and list agree even when a test changes its games
// between calls. The fixed English locale keeps the title order independent of the machine's
// settings.
QStringList displayed(const QList<Game>& games, const BrowserRules::DisplayInputs& inputs)
{
    const LibrarySearchIndex index = LibrarySearchIndex::build(games, QLocale(QStringLiteral("en")));
    return titles(games, BrowserRules::displayedGames(games, index, inputs));
}

} // namespace

// Stars come in half steps. A score of 30 is 30 / 40 * 5 = 3.75 stars, or 7.5 halves, which become
// 8 halves and so 4.0. A score of 29 is 7.25 halves, which become 7 and so 3.5. A vote of 7
// without a score is halved to 3.5. A score of 0 still counts as a score: the vote of 10 beside it
// is ignored and the result is 0.0.
TEST(BrowserRules, StarValuesComeFromTheScoreOfFortyElseFromTheVote)
{
    const struct {
        std::optional<qint64> famitsu;
        qint64 voto;
        double stars;
    } cases[] = {
        {30, 0, 4.0}, // 7.5 rounds away from zero
        {29, 9, 3.5}, // the vote plays no part next to a score
        {std::nullopt, 7, 3.5}, {40, 0, 5.0}, {0, 10, 0.0},
    };
    for (const auto& c : cases) {
        Game game = makeGame(QStringLiteral("A"));
        game.famitsuScore = c.famitsu;
        game.voto = c.voto;
        EXPECT_DOUBLE_EQ(BrowserRules::starValue(game), c.stars) << c.voto;
    }
}

// Ties and gaps are what matter here. Games without a score come last under both rating orders,
// while a year of 0 sorts as the smallest number: first under the oldest, last under the newest. A
// descending order is therefore not the ascending one read backwards, since ties keep library
// order in both.
TEST(BrowserRules, SortsAreStableAndPlaceMissingValuesAsStated)
{
    QList<Game> games;
    const auto add = [&games](const QString& title, std::optional<qint64> famitsu, qint64 year,
                              qint64 voto = 0, bool favorite = false) {
        Game game = makeGame(title);
        game.famitsuScore = famitsu;
        game.anno = year;
        game.voto = voto;
        game.favorite = favorite;
        games.append(game);
    };
    // The rows are chosen to tie: "Alpha" and "alpha" by title, "charlie" and "Bravo" by a score
    // of 32, two games by year 0 and two by 1991. Adding them in another order changes the
    // expected lists below.
    add(QStringLiteral("delta"), std::nullopt, 1994, 10);
    add(QStringLiteral("Alpha"), 0, 0);
    add(QStringLiteral("charlie"), 32, 1991);
    add(QStringLiteral("Bravo"), 32, 0, 0, true);
    add(QStringLiteral("alpha"), std::nullopt, 1991);
    const LibrarySearchIndex index = LibrarySearchIndex::build(games, QLocale(QStringLiteral("en")));

    const struct {
        LibrarySortOption option;
        QStringList order;
    } cases[] = {
        // Favourites first, then titles without regard to case; equal titles keep library order.
        {LibrarySortOption::defaultOrder, {"Bravo", "Alpha", "alpha", "charlie", "delta"}},
        {LibrarySortOption::titleAZ, {"Alpha", "alpha", "Bravo", "charlie", "delta"}},
        {LibrarySortOption::titleZA, {"delta", "charlie", "Bravo", "Alpha", "alpha"}},
        // A vote of 10 without a score sorts after a score of 0.
        {LibrarySortOption::ratingHighest, {"charlie", "Bravo", "Alpha", "delta", "alpha"}},
        {LibrarySortOption::ratingLowest, {"Alpha", "charlie", "Bravo", "delta", "alpha"}},
        {LibrarySortOption::yearOldest, {"Alpha", "Bravo", "charlie", "alpha", "delta"}},
        {LibrarySortOption::yearNewest, {"delta", "charlie", "alpha", "Alpha", "Bravo"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(games, BrowserRules::sortGames(games, index, all(games), c.option)), c.order)
            << c.option.rawValue().toStdString();
}

// The title orders read the same whichever way the rows come (a long list in library order, a
// short one, one in another order) and after games were retitled in place: as a stable sort by
// the collated titles, favourites first in the default order.
TEST(BrowserRules, TitleOrdersMatchAStableCollatedSortForAnyRowsAndAfterRetitling)
{
    const QLocale english(QStringLiteral("en"));
    const QStringList words{"delta", "Alpha", "charlie", "alpha", "Bravo", "echo", "ALPHA"};
    QList<Game> library;
    // Three of the seven words are "alpha" in different cases, so large groups of equal titles
    // arise whose spelling still shows their order. Seven and nine share no factor, so the
    // favourites (4, 13, 22 and so on) spread over the different words instead of falling on one.
    for (int i = 0; i < 100; ++i) {
        Game game = makeGame(words.at(i % words.size()));
        game.favorite = i % 9 == 4;
        library.append(game);
    }
    // Ignoring case makes "Alpha", "alpha" and "ALPHA" compare as equal, which leaves their order
    // to the stability of the sort.
    QCollator collator(english);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The reference result. Rows are taken by value because they are sorted in place, and the
    // order they arrive in decides between equal titles.
    const auto expected = [&collator](const QList<Game>& games, BrowserRules::Rows rows,
                                      LibrarySortOption option) {
        std::stable_sort(rows.begin(), rows.end(), [&](qsizetype a, qsizetype b) {
            const Game& first = games.at(a);
            const Game& second = games.at(b);
            // Only the default order looks at favourites. When exactly one of the two games is a
            // favourite, that one goes first and the titles are not compared; an unset flag counts
            // as not a favourite.
            if (option == LibrarySortOption::defaultOrder &&
                first.favorite.value_or(false) != second.favorite.value_or(false))
                return first.favorite.value_or(false);
            const int order = collator.compare(first.titolo, second.titolo);
            // Descending order turns the sign round instead of reversing the sorted list. Equal
            // titles give false either way, so they keep the order in which the rows came.
            return option == LibrarySortOption::titleZA ? order > 0 : order < 0;
        });
        return titles(games, rows);
    };
    const struct {
        const char* name;
        std::function<void(QList<Game>&)> edit;
    } edits[] = {
        {"as built", [](QList<Game>&) {}},
        {"one retitled", [](QList<Game>& g) { g[3].titolo = QStringLiteral("Zulu"); }},
        {"several retitled, to and from equal titles",
         [](QList<Game>& g) {
             // Row 0 was "delta" and joins the group of equal "alpha" titles. Row 50 was "Alpha"
             // (50 % 7 = 1) and leaves that group for a title of its own, and row 99, also
             // "Alpha", moves over to the "charlie" group.
             g[0].titolo = QStringLiteral("alpha");
             g[50].titolo = QStringLiteral("Aardvark");
             g[99].titolo = QStringLiteral("Charlie");
         }},
    };
    for (const auto& edit : edits) {
        // The index starts from the titles before the edit and is brought up to date below.
        // Building it from the edited list would leave the update untested.
        LibrarySearchIndex index = LibrarySearchIndex::build(library, english);
        QList<Game> games = library;
        edit.edit(games);
        // The change names each game, edited or not, so the update must also cope with ids whose
        // games are the same as before.
        GameListChange change;
        for (const Game& game : std::as_const(games))
            change.changed.append(game.id);
        index.apply(games, change);
        // With the rows reversed, equal titles must come out in reversed library order. A sort
        // that fell back on library order for ties would fail here.
        BrowserRules::Rows reversed = all(games);
        std::reverse(reversed.begin(), reversed.end());
        BrowserRules::Rows few;
        // Picks rows 2, 27, 52 and 77, titled "charlie", "ALPHA", "alpha" and "delta". Even this
        // short list has a tie, between rows 27 and 52.
        for (qsizetype i = 2; i < games.size(); i += 25)
            few.append(i);
        for (const BrowserRules::Rows& rows : {all(games), reversed, few}) {
            for (LibrarySortOption option :
                 {LibrarySortOption::defaultOrder, LibrarySortOption::titleAZ, LibrarySortOption::titleZA}) {
                SCOPED_TRACE(edit.name);
                EXPECT_EQ(titles(games, BrowserRules::sortGames(games, index, rows, option)),
                          expected(games, rows, option))
                    << option.rawValue().toStdString() << " over " << rows.size() << " rows";
            }
        }
    }
}

// Parsing is an exact match on the raw value. A different case, a leading blank, an empty text and
// no stored value each fall back to the default order without reporting a failure.
TEST(BrowserRules, TheStoredSortOptionIsParsedExactly)
{
    const struct {
        std::optional<QString> stored;
        LibrarySortOption option;
    } cases[] = {
        {QStringLiteral("titleAZ"), LibrarySortOption::titleAZ},
        {QStringLiteral("mostPlayed"), LibrarySortOption::mostPlayed},
        {QStringLiteral("TitleAZ"), LibrarySortOption::defaultOrder},
        {QStringLiteral(""), LibrarySortOption::defaultOrder},
        {QStringLiteral(" titleAZ"), LibrarySortOption::defaultOrder},
        {std::nullopt, LibrarySortOption::defaultOrder},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibrarySortOption::parseStored(c.stored), c.option)
            << c.stored.value_or("none").toStdString();
    // Pins both the spelling and the sequence of the options. Renaming a raw value would make a
    // text stored under the old name parse as the default order, as the table above shows for
    // unknown texts.
    QStringList raw;
    for (LibrarySortOption option : LibrarySortOption::allCases())
        raw.append(option.rawValue());
    EXPECT_EQ(raw, (QStringList{"defaultOrder", "titleAZ", "titleZA", "yearNewest", "yearOldest",
                                "ratingHighest", "ratingLowest", "lastPlayed", "mostPlayed"}));
}

// The path is first reduced as text, then the name of the folder directly above the file is
// matched without regard to case or spaces. "/roms/SNES/../NES/zelda.nes" becomes
// "/roms/NES/zelda.nes" and belongs to NES, not SNES. "/roms/NES/zelda/.." becomes "/roms/NES",
// whose parent is "roms", so it belongs to neither. Doubled and trailing slashes make no
// difference, and a bare file name has no parent to match.
TEST(BrowserRules, SystemMembershipLooksAtTheImmediateParentFolderOnly)
{
    const struct {
        const char* rom;
        ConsoleType console;
        bool belongs;
    } cases[] = {
        {"/roms/Mega Drive/sonic.md", ConsoleType::megadrive, true},
        {"/roms/megadrive/sonic.md", ConsoleType::megadrive, true},
        {"/roms/Megadrive/Europe/sonic.md", ConsoleType::megadrive, false},
        {"/roms/pc engine cd/game.cue", ConsoleType::pcenginecd, true},
        {"/roms/SNES/../NES/zelda.nes", ConsoleType::nes, true},
        {"/roms/SNES/../NES/zelda.nes", ConsoleType::snes, false},
        {"/roms/NES/zelda.nes", ConsoleType::snes, false},
        {"zelda.nes", ConsoleType::nes, false},
        {"", ConsoleType::nes, false},
        {"roms/NES/zelda.nes", ConsoleType::nes, true},
        {"NES/zelda.nes", ConsoleType::nes, true},
        {"/NES/zelda.nes", ConsoleType::nes, true},
        {"/roms//NES//zelda.nes", ConsoleType::nes, true},
        {"/roms/NES/./zelda.nes", ConsoleType::nes, true},
        {"/roms/NES/zelda.nes/", ConsoleType::nes, true},
        {"/roms/NES/zelda/..", ConsoleType::nes, false},
        {"/roms/NES/SNES/..", ConsoleType::nes, false},
        {"/roms/NES/Sub/../zelda.nes", ConsoleType::nes, true},
        {"./NES/zelda.nes", ConsoleType::nes, true},
        {"/NES", ConsoleType::nes, false},
    };
    // The systems come as a set of bits, one for each console, so membership is a mask test and
    // not an equality.
    for (const auto& c : cases)
        EXPECT_EQ((LibrarySearchIndex::systemsOfPath(QString::fromUtf8(c.rom)) &
                   LibrarySearchIndex::bit(c.console)) != 0,
                  c.belongs)
            << c.rom;

    // Games of one folder in a row, then of another: each answer is the folder's own.
    for (const char* rom : {"/roms/NES/a.nes", "/roms/NES/b.nes", "/roms/SNES/a.sfc", "/roms/NES/c.nes"}) {
        const QString path = QString::fromUtf8(rom);
        // The slashes belong to the searched text, because "SNES" itself contains "NES".
        const bool nes = path.contains(QStringLiteral("/NES/"));
        EXPECT_EQ((LibrarySearchIndex::systemsOfPath(path) & LibrarySearchIndex::bit(ConsoleType::nes)) != 0,
                  nes)
            << rom;
    }

    // A game's systems are gathered from its own path and from those of its variants. Here only
    // the second variant lies in a known system's folder, so the result is exactly the PSX bit.
    // The system text "SNES" that makeGame sets adds nothing, since membership goes by folders.
    Game variantOnly = makeGame(QStringLiteral("Variant"), QStringLiteral("/elsewhere/game.bin"));
    variantOnly.variants = QList<GameVariant>{
        GameVariant{QUuid::createUuid(), QStringLiteral("A"), QStringLiteral("/x/a.bin"), {}, {}},
        GameVariant{QUuid::createUuid(), QStringLiteral("B"), QStringLiteral("/roms/PSX/b.cue"), {}, {}}};
    EXPECT_EQ(LibrarySearchIndex::systemsOfGame(variantOnly), LibrarySearchIndex::bit(ConsoleType::psx));
}

// Queries are trimmed and matched without regard to case, but accents and special letters count:
// "poké" finds "Pokémon" while "pokemon" does not, and "ß" is not treated as "ss". Numbers match
// as text, so "199" finds the year 1996. A query of blanks finds nothing, not the whole library.
TEST(BrowserRules, SearchMatchesAnyOfTheFourteenFieldsButNeverAcrossTwo)
{
    QList<Game> games;
    Game title = makeGame(QStringLiteral("The Legend of Zelda"));
    Game developer = makeGame(QStringLiteral("Other"));
    developer.sviluppatore = QStringLiteral("ZELDA Team");
    Game genre = makeGame(QStringLiteral("Third"));
    genre.genere = QStringLiteral("zelda-like");
    // Holds the only year that starts with 199; the described game's 2001 shows that years without
    // the digits are left out.
    Game pokemon = makeGame(QStringLiteral("Pokémon"));
    pokemon.anno = 1996;
    Game description = makeGame(QStringLiteral("Described"));
    description.descrizione = QStringLiteral("A quiet game");
    description.anno = 2001;
    // Letters outside ASCII in upper case check that the stored text and the query are brought to
    // the same case in the same way, including the dotted capital İ.
    Game accented = makeGame(QStringLiteral("ÉCLAIR de LUNE"));
    accented.sviluppatore = QStringLiteral("İSTANBUL Straße");
    games << title << developer << genre << pokemon << description << accented;
    const LibrarySearchIndex index = LibrarySearchIndex::build(games, QLocale(QStringLiteral("en")));

    const struct {
        const char* query;
        QStringList found;
    } cases[] = {
        {"  Zelda ", {"The Legend of Zelda", "Other", "Third"}},
        {"ZELDA", {"The Legend of Zelda", "Other", "Third"}},
        {"   ", {}},
        {"pokemon", {}},
        {"poké", {"Pokémon"}},
        {"199", {"Pokémon"}},
        {"quiet", {"Described"}},
        {"éclair de lune", {"ÉCLAIR de LUNE"}},
        {"Éclair", {"ÉCLAIR de LUNE"}},
        {"İstanbul strasse", {}},
        {"İstanbul straße", {"ÉCLAIR de LUNE"}},
        {"STRASSE", {}},
        // The system and the developer that follows it do not join.
        {"snesstudio", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(games, BrowserRules::searchMatches(
                                    index, LibrarySearchIndex::needle(QString::fromUtf8(c.query)))),
                  c.found)
            << c.query;
}

// The edit touches the middle row, so a wrong position for either neighbour would show up as a
// query finding the wrong game or none.
TEST(BrowserRules, AnEditedGameIsFoundByItsNewTextAndItsNeighboursByTheirs)
{
    QList<Game> games{makeGame(QStringLiteral("Alpha")), makeGame(QStringLiteral("Bravo")),
                      makeGame(QStringLiteral("Charlie"))};
    LibrarySearchIndex index = LibrarySearchIndex::build(games, QLocale(QStringLiteral("en")));
    // A copy taken before the title changes. The change is worked out from the old and the new
    // game, so taking it afterwards would compare the game with itself.
    const Game before = games.at(1);
    games[1].titolo = QStringLiteral("Brevissimo"); // longer: the texts after it move
    index.apply(games, GameListChange::ofGame(before, games.at(1)));

    // "bravo" must find nothing, which shows that the old text is gone. "a" leaves out
    // "Brevissimo" although its path contains "game", so the expectation also depends on paths not
    // being searched.
    const struct {
        const char* query;
        QStringList found;
    } cases[] = {
        {"bravo", {}},
        {"brevissimo", {"Brevissimo"}},
        {"alpha", {"Alpha"}},
        {"charlie", {"Charlie"}},
        {"a", {"Alpha", "Charlie"}},
        {"studio", {"Alpha", "Brevissimo", "Charlie"}},
    };
    for (const auto& c : cases) {
        const QString needle = LibrarySearchIndex::needle(QString::fromUtf8(c.query));
        EXPECT_EQ(titles(games, BrowserRules::searchMatches(index, needle)), c.found) << c.query;
        // Asks the index about each row on its own as well, so the single-row answer and the
        // whole-list search must agree.
        for (qsizetype i = 0; i < games.size(); ++i)
            EXPECT_EQ(index.matches(i, needle), c.found.contains(games.at(i).titolo)) << c.query << i;
    }
}

// Whatever the edits do to the lengths of the games' texts, an index updated for them reads as
// one built afresh from the edited list.
TEST(BrowserRules, AnIndexUpdatedForEditedGamesReadsAsOneBuiltAfresh)
{
    const QLocale english(QStringLiteral("en"));
    // Left unchanged by the cases: each one edits its own copy and builds its own index from this
    // list, so no edit carries over to the next case.
    const QList<Game> library{makeGame(QStringLiteral("Alpha")), makeGame(QStringLiteral("Bravo")),
                              makeGame(QStringLiteral("Charlie")), makeGame(QStringLiteral("Delta")),
                              makeGame(QStringLiteral("Echo"))};
    const struct {
        const char* name;
        std::function<void(QList<Game>&)> edit;
    } cases[] = {
        {"a text unchanged", [](QList<Game>& g) { g[1].favorite = true; }},
        {"the same length", [](QList<Game>& g) { g[1].titolo = QStringLiteral("Brave"); }},
        {"longer, first", [](QList<Game>& g) { g[0].titolo = QStringLiteral("Alphabetical"); }},
        {"shorter, last", [](QList<Game>& g) { g[4].titolo = QStringLiteral("E"); }},
        {"another system", [](QList<Game>& g) { g[2].rom = QStringLiteral("/roms/NES/charlie.nes"); }},
        {"two of the same lengths",
         [](QList<Game>& g) {
             g[1].titolo = QStringLiteral("Brave");
             g[3].titolo = QStringLiteral("Delia");
         }},
        {"two, longer and shorter",
         [](QList<Game>& g) {
             // The title of row 1 grows by five characters and that of row 3 shrinks by four, so
             // the text between them and the text after them move by different amounts.
             g[1].titolo = QStringLiteral("Bravissimo");
             g[3].titolo = QStringLiteral("D");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibrarySearchIndex index = LibrarySearchIndex::build(library, english);
        QList<Game> games = library;
        c.edit(games);
        // Names all five games whatever the case edits, so rows that did not change are passed to
        // the update too.
        GameListChange change;
        for (qsizetype i = 0; i < games.size(); ++i)
            change.changed.append(games.at(i).id);
        index.apply(games, change);
        const LibrarySearchIndex fresh = LibrarySearchIndex::build(games, english);
        // An assertion that ends the test on failure, because the loops below read both indexes at
        // the same positions.
        ASSERT_EQ(index.size(), fresh.size());
        for (qsizetype i = 0; i < games.size(); ++i) {
            EXPECT_EQ(index.text(i).toByteArray(), fresh.text(i).toByteArray()) << i;
            EXPECT_EQ(index.entry(i).systems, fresh.entry(i).systems) << i;
            // Title keys are compared through their collation order; zero means that they sort
            // alike.
            EXPECT_EQ(index.entry(i).titleKey.compare(fresh.entry(i).titleKey), 0) << i;
        }
        for (const char* query : {"a", "bra", "studio", "e", "delia"}) {
            const QString needle = LibrarySearchIndex::needle(QString::fromUtf8(query));
            EXPECT_EQ(index.matchingRows(needle), fresh.matchingRows(needle)) << query;
        }
    }
}

// Games added, removed, retitled or moved to another system's folder: the index made from the
// previous one for the change reads as one built afresh from the new list, whether it carries
// entries over or, for a change that does not allow that, builds anew.
TEST(BrowserRules, AnIndexUpdatedForAListChangeReadsAsOneBuiltAfresh)
{
    const QLocale english(QStringLiteral("en"));
    const QStringList words{"Delta", "alpha", "Charlie", "Alpha", "bravo", "Echo"};
    QList<Game> library;
    // Titles are unique here even without regard to case: row 7 is "alpha 2" (7 % 6 = 1, 7 / 3 =
    // 2) and row 9 is "Alpha 3". Ties arise only from the cases below, such as the "Alpha 2" added
    // at row 17. Each fourth game, from row 0 on, lies in the NES folder and the others in the
    // SNES folder.
    for (int i = 0; i < 40; ++i) {
        Game game = makeGame(words.at(i % words.size()) + QStringLiteral(" %1").arg(i / 3),
                             QString::fromLatin1(i % 4 ? "/roms/SNES/g%1.sfc" : "/roms/NES/g%1.nes").arg(i));
        game.favorite = i % 7 == 2;
        library.append(game);
    }
    const auto added = [](const QString& title, const QString& rom) { return makeGame(title, rom); };
    const struct {
        const char* name;
        std::function<void(QList<Game>&)> edit;
    } cases[] = {
        {"nothing", [](QList<Game>&) {}},
        {"one added in the middle",
         [&](QList<Game>& g) {
             g.insert(17, added(QStringLiteral("Alpha 2"), QStringLiteral("/roms/NES/new.nes")));
         }},
        {"added first and last, a title others have",
         [&](QList<Game>& g) {
             g.prepend(added(QStringLiteral("charlie 0"), QStringLiteral("/roms/SNES/a.sfc")));
             g.append(added(QStringLiteral("Zulu"), QStringLiteral("/roms/SNES/z.sfc")));
         }},
        {"one removed", [](QList<Game>& g) { g.removeAt(5); }},
        {"the first and the last removed",
         [](QList<Game>& g) {
             g.removeFirst();
             g.removeLast();
         }},
        {"added and removed, one retitled",
         [&](QList<Game>& g) {
             // Positions refer to the list as it stands at each step. Removing row 30 leaves row
             // 12 where it was, and the insertion at 3 then moves the retitled game to row 13.
             g.removeAt(30);
             g[12].titolo = QStringLiteral("Aardvark");
             g.insert(3, added(QStringLiteral("Echo 1"), QStringLiteral("/roms/NES/e.nes")));
         }},
        {"moved to another system, one added",
         [&](QList<Game>& g) {
             g[9].rom = QStringLiteral("/roms/NES/moved.nes");
             g[9].system = QStringLiteral("NES");
             g.append(added(QStringLiteral("Bravo 4"), QStringLiteral("/roms/SNES/b.sfc")));
         }},
        {"favourite and description, one removed",
         [](QList<Game>& g) {
             g[20].favorite = true;
             g[21].descrizione = QStringLiteral("A long voyage");
             g.removeAt(22);
         }},
        {"two swapped, one added",
         [&](QList<Game>& g) {
             // Both games stay but change their order, so entries cannot be carried over on the
             // assumption that the remaining games follow each other as before.
             g.swapItemsAt(2, 30);
             g.append(added(QStringLiteral("Alpha 9"), QStringLiteral("/roms/SNES/s.sfc")));
         }},
        {"an id twice, one removed",
         [](QList<Game>& g) {
             // Two rows now share an id, so an id no longer identifies one entry. A lookup for
             // either row must give the same position as in a fresh index.
             g[8].id = g[7].id;
             g.removeAt(30);
         }},
        {"most of the list new",
         [&](QList<Game>& g) {
             // Thirty of the forty games go and thirty others come, so the size is the same as
             // before and does not reveal the change.
             g.remove(0, 30);
             for (int i = 0; i < 30; ++i)
                 g.append(
                     added(QStringLiteral("New %1").arg(i), QStringLiteral("/roms/SNES/n%1.sfc").arg(i)));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LibrarySearchIndex previous = LibrarySearchIndex::build(library, english);
        QList<Game> games = library;
        c.edit(games);
        // The old list comes first. Unlike the earlier tests, the change is derived by comparing
        // the two lists, so it can also express additions and removals.
        const GameListChange change = GameListChange::between(library, games);
        const LibrarySearchIndex index = LibrarySearchIndex::updated(previous, games, change, english);
        // Tests the second way to update: one call makes a new index from the previous one, the
        // other changes an index in place. It needs an index of its own, since the previous one
        // must keep describing the old list.
        LibrarySearchIndex applied = LibrarySearchIndex::build(library, english);
        applied.apply(games, change);
        const LibrarySearchIndex fresh = LibrarySearchIndex::build(games, english);
        // The cast gives both pointers the same type, without which the braced list would not
        // compile.
        for (const LibrarySearchIndex* made : {&index, static_cast<const LibrarySearchIndex*>(&applied)}) {
            ASSERT_EQ(made->size(), fresh.size());
            for (qsizetype i = 0; i < games.size(); ++i) {
                EXPECT_EQ(made->text(i).toByteArray(), fresh.text(i).toByteArray()) << i;
                EXPECT_EQ(made->entry(i).systems, fresh.entry(i).systems) << i;
                EXPECT_EQ(made->entry(i).titleKey.compare(fresh.entry(i).titleKey), 0) << i;
                EXPECT_EQ(made->entry(i).id, fresh.entry(i).id) << i;
                EXPECT_EQ(made->entry(i).favorite, fresh.entry(i).favorite) << i;
                EXPECT_EQ(made->indexOf(games.at(i).id), fresh.indexOf(games.at(i).id)) << i;
                EXPECT_EQ(made->titleRank(i), fresh.titleRank(i)) << i;
            }
            // Compares the rows themselves and not their titles, so even a swap between two games
            // with equal titles is noticed.
            EXPECT_EQ(made->titleOrder(), fresh.titleOrder());
            for (const char* query : {"a", "alpha", "nes", "voyage", "zulu", "aardvark", "studio"}) {
                const QString needle = LibrarySearchIndex::needle(QString::fromUtf8(query));
                EXPECT_EQ(made->matchingRows(needle), fresh.matchingRows(needle)) << query;
            }
        }
    }
}

TEST(BrowserRules, TheDisplayedListFollowsSearchSystemFiltersAndTheAIList)
{
    QList<Game> games;
    const QDateTime start(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
    for (int i = 0; i < 12; ++i) {
        // The number is padded to two digits, so title order equals number order and "recent 1"
        // matches only 10 and 11, not 01.
        Game game = makeGame(QStringLiteral("Recent %1").arg(i, 2, 10, QLatin1Char('0')));
        game.openCount = 1;
        game.lastOpened = start.addDays(i);
        game.genere = i % 2 ? QStringLiteral("Shooter") : QStringLiteral("Puzzle");
        games.append(game);
    }
    // Has the newest date but was opened zero times; the next game was opened five times but has
    // no date. Neither may appear among the recently played games, which need both.
    Game unopened = makeGame(QStringLiteral("Unopened"));
    unopened.openCount = 0;
    unopened.lastOpened = start.addDays(100);
    games.append(unopened);
    Game neverDated = makeGame(QStringLiteral("No date"));
    neverDated.openCount = 5;
    games.append(neverDated);
    Game nes = makeGame(QStringLiteral("Zelda"), QStringLiteral("/roms/NES/zelda.nes"));
    nes.genere = QStringLiteral(" Shooter ");
    games.append(nes);
    Game lower = makeGame(QStringLiteral("Lower"), QStringLiteral("/roms/NES/lower.nes"));
    lower.genere = QStringLiteral("shooter");
    games.append(lower);

    using Inputs = BrowserRules::DisplayInputs;
    Inputs recent{ConsoleType::recentlyPlayed, {}, std::nullopt, LibrarySortOption::lastPlayed, {}, true, {}};
    EXPECT_EQ(displayed(games, recent),
              (QStringList{"Recent 11", "Recent 10", "Recent 09", "Recent 08", "Recent 07", "Recent 06",
                           "Recent 05", "Recent 04", "Recent 03", "Recent 02"}));
    // The newest ten, in the order of the sort option.
    recent.sort = LibrarySortOption::titleAZ;
    EXPECT_EQ(displayed(games, recent).first(), "Recent 02");
    // Filters act after the cut to ten.
    recent.filters.genre = QStringLiteral("Shooter");
    // Rows 01 to 11 hold six shooters, but "Recent 01" already fell out at the cut to the newest
    // ten. Filtering first would bring it back.
    EXPECT_EQ(displayed(games, recent),
              (QStringList{"Recent 03", "Recent 05", "Recent 07", "Recent 09", "Recent 11"}));

    Inputs system{ConsoleType::nes, {}, std::nullopt, LibrarySortOption::defaultOrder, {}, true, {}};
    EXPECT_EQ(displayed(games, system), (QStringList{"Lower", "Zelda"}));
    // Genres compare exactly after trimming.
    system.filters.genre = QStringLiteral("Shooter");
    EXPECT_EQ(displayed(games, system), (QStringList{"Zelda"}));
    // Without a ROM root a system lists every game.
    Inputs noRoot{ConsoleType::nes, {}, std::nullopt, LibrarySortOption::defaultOrder, {}, false, {}};
    EXPECT_EQ(displayed(games, noRoot).size(), games.size());
    // A search looks at the whole library, whatever the system.
    Inputs search{
        ConsoleType::nes, QStringLiteral("recent 1"), std::nullopt, LibrarySortOption::titleZA, {}, true, {}};
    EXPECT_EQ(displayed(games, search), (QStringList{"Recent 11", "Recent 10"}));

    // The AI list beats sort, filters, search and system; unknown ids drop, repeats show once.
    Inputs ai{ConsoleType::nes,
              QStringLiteral("zelda"),
              QList<QUuid>{games.at(3).id, QUuid::createUuid(), games.at(1).id, games.at(3).id},
              LibrarySortOption::titleAZ,
              BrowserFilters{QStringLiteral("Nothing"), 1990, 5, true},
              true,
              {}};
    EXPECT_EQ(displayed(games, ai), (QStringList{"Recent 03", "Recent 01"}));
    // A list that is present but empty means that there is nothing to show. Only an absent list
    // hands control back to search, system and filters.
    ai.aiGameIDs = QList<QUuid>{};
    EXPECT_TRUE(displayed(games, ai).isEmpty());
}

// The list is the search's matches only for a query with more than blanks and no AI list.
TEST(BrowserRules, TheListShowsSearchMatchesWhileAQueryAndNoAIListAreInForce)
{
    const struct {
        const char* name;
        QString query;
        std::optional<QList<QUuid>> ai;
        bool searchMatches;
    } cases[] = {
        {"no query", {}, std::nullopt, false},
        {"blanks", QStringLiteral(" \n\t"), std::nullopt, false},
        {"a query", QStringLiteral(" zelda "), std::nullopt, true},
        {"a query under an AI list", QStringLiteral("zelda"), QList<QUuid>{QUuid::createUuid()}, false},
        {"a query under an empty AI list", QStringLiteral("zelda"), QList<QUuid>{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserRules::listsSearchMatches(c.query, c.ai), c.searchMatches) << c.name;
}

// Genres are trimmed, listed once and sorted with capitals before small letters, so "Action" and
// "action" remain separate choices. Years run from newest to oldest without repeats, and 0 is left
// out as no year.
TEST(BrowserRules, FilterChoicesAndSelection)
{
    QList<Game> games;
    const char* genres[] = {" Shooter", "action", "Shooter", "", "Action"};
    const qint64 years[] = {1991, 0, 1994, 1991, 1989};
    for (int i = 0; i < 5; ++i) {
        Game game = makeGame(QStringLiteral("G%1").arg(i));
        // An empty text leaves the genre unset instead of storing an empty one, so this game adds
        // no choice.
        if (*genres[i])
            game.genere = QString::fromUtf8(genres[i]);
        game.anno = years[i];
        games.append(game);
    }
    EXPECT_EQ(BrowserRules::availableGenres(games, all(games)), (QStringList{"Action", "Shooter", "action"}));
    EXPECT_EQ(BrowserRules::availableYears(games, all(games)), (QList<qint64>{1994, 1991, 1989}));

    // A selection is kept while its game is shown. Without one, or with a game that is not shown,
    // the first shown row is chosen, and with no rows nothing is selected.
    const BrowserRules::Rows shown{2, 3};
    EXPECT_EQ(BrowserRules::selectFirstIfNeeded(std::nullopt, games, shown), games.at(2).id);
    EXPECT_EQ(BrowserRules::selectFirstIfNeeded(games.at(3).id, games, shown), games.at(3).id);
    EXPECT_EQ(BrowserRules::selectFirstIfNeeded(games.at(0).id, games, shown), games.at(2).id);
    EXPECT_EQ(BrowserRules::selectFirstIfNeeded(games.at(0).id, games, {}), std::nullopt);
}

// The index is built in blocks side by side: whatever the list's length, each position holds its
// own game's text, systems and id, a repeated id keeps its first position, and the title order
// is that of a collator over the whole list.
TEST(BrowserRules, AnIndexBuiltInBlocksHoldsEachGameAtItsOwnPosition)
{
    const QLocale english(QStringLiteral("en"));
    QCollator collator(english);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (const qsizetype count : {qsizetype(0), qsizetype(1), qsizetype(1024), qsizetype(2500)}) {
        SCOPED_TRACE(count);
        QList<Game> games;
        for (qsizetype i = 0; i < count; ++i) {
            const QString rom = QStringLiteral("/roms/%1/game%2.rom")
                                    .arg(i % 3 == 0 ? QStringLiteral("SNES") : QStringLiteral("NES"))
                                    .arg(i);
            // Scatters the titles: rows 0, 1 and 2 become 0, 919 and 838. The factor shares no
            // divisor with 1000, so titles repeat only at a distance of 1000 rows; row 1001 is
            // again "Title 919".
            games.append(makeGame(QStringLiteral("Title %1").arg((i * 7919) % 1000), rom));
        }
        if (count > 2000)
            games[2000].id = games[10].id; // a repeated id
        const LibrarySearchIndex index = LibrarySearchIndex::build(games, english);
        ASSERT_EQ(index.size(), count);
        for (qsizetype i = 0; i < count; ++i) {
            EXPECT_EQ(index.text(i), QByteArrayView(LibrarySearchIndex::searchText(games.at(i)))) << i;
            EXPECT_EQ(index.entry(i).systems, LibrarySearchIndex::systemsOfGame(games.at(i))) << i;
            EXPECT_EQ(index.entry(i).id, games.at(i).id) << i;
            // Row 2000 carries the id of row 10, so looking it up must give 10, the first position
            // with that id. The other rows must find themselves.
            EXPECT_EQ(index.indexOf(games.at(i).id), i == 2000 && count > 2000 ? 10 : i) << i;
        }
        BrowserRules::Rows expected = all(games);
        std::stable_sort(expected.begin(), expected.end(), [&](qsizetype a, qsizetype b) {
            return collator.compare(games.at(a).titolo, games.at(b).titolo) < 0;
        });
        EXPECT_EQ(titles(games, BrowserRules::Rows(index.titleOrder().begin(), index.titleOrder().end())),
                  titles(games, expected));
    }
}
