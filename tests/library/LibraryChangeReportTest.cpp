/*
 * Checks that the added, removed and changed ids the manager sends with gameChanges match what
 * loads and rescans did to its list. The fixture's manager is wired to a log of those reports and
 * a counter of gamesChanged; reported() turns the log into one line of titles, compares the two
 * counts and clears both for the next step. The tests therefore edit files on disk, load or scan,
 * and then call reported(). The last one also holds each report against a compare of whole lists
 * it makes itself.
 */
#include "LibraryManagerFixture.h"
#include "RuleTestGames.h"

#include <QFile>
#include <QHash>

#include <functional>
#include <utility>
#include <vector>

namespace {

// What the manager reports, by title, for each change of its list.
class LibraryChangeReportTest : public LibraryManagerFixture {
  protected:
    // Call this before the first load() or scan(), since changes made before the connections exist
    // are not recorded.
    GameLibraryManager& makeRecordedManager()
    {
        GameLibraryManager& m = makeManager();
        QObject::connect(&m, &GameLibraryManager::gamesChanged, [this] { ++listChanges; });
        QObject::connect(&m, &GameLibraryManager::gameChanges,
                         [this](const GameListChange& change) { reports.append(change); });
        return m;
    }

    // The ids of every report since the last call, by title, as "added ... | removed ... | changed ...".
    QString reported()
    {
        QHash<QUuid, QString> titles;
        for (const Game& g : manager->games())
            titles.insert(g.id, g.titolo);
        // Inserted second, so a game in both lists goes by its earlier title. A game that came and
        // went between two calls is in neither and shows as "?".
        for (const Game& g : std::as_const(known))
            titles.insert(g.id, g.titolo);
        QStringList added, removed, changed;
        // Reports are pooled without removing repeats: a second report adding Alpha would give
        // "added Alpha Alpha".
        for (const GameListChange& r : std::as_const(reports)) {
            for (const QUuid& id : r.added)
                added << titles.value(id, QStringLiteral("?"));
            for (const QUuid& id : r.removed)
                removed << titles.value(id, QStringLiteral("?"));
            for (const QUuid& id : r.changed)
                changed << titles.value(id, QStringLiteral("?"));
        }
        EXPECT_EQ(listChanges, reports.size()) << "one report for every change of the list";
        reports.clear();
        listChanges = 0;
        // Taken only after the titles are looked up, so the next call can still name games that
        // leave the list until then.
        known = manager->games();
        // Sorting makes the result independent of the order of ids within a report.
        const auto joined = [](QStringList names) {
            names.sort();
            return names.isEmpty() ? QStringLiteral("-") : names.join(QLatin1Char(' '));
        };
        return QStringLiteral("added %1 | removed %2 | changed %3")
            .arg(joined(added), joined(removed), joined(changed));
    }

    QList<GameListChange> reports;
    int listChanges = 0;
    QList<Game> known; // titles of games that have left the list
};

} // namespace

TEST_F(LibraryChangeReportTest, ALoadReportsWhatTheFileAddedRemovedAndChanged)
{
    const Game alpha = testGame(QStringLiteral("Alpha"), QStringLiteral("/r/SNES/a.sfc"));
    const Game beta = testGame(QStringLiteral("Beta"), QStringLiteral("/r/SNES/b.sfc"));
    const Game gamma = testGame(QStringLiteral("Gamma"), QStringLiteral("/r/SNES/c.sfc"));
    writeLibrary({alpha, beta});
    makeRecordedManager();
    load();
    EXPECT_EQ(reported(), QStringLiteral("added Alpha Beta | removed - | changed -"));
    settle();
    // Drops whatever settling reported, so the next check sees the second load alone.
    reported();

    // Another program rewrites the file: Beta edited, Alpha gone, Gamma new.
    Game editedBeta = *manager->game(beta.id);
    // The copy keeps Beta's id, which is why the edit counts as a change and not as one game
    // removed and another added.
    editedBeta.note = QStringLiteral("from the other program");
    writeLibrary({editedBeta, gamma});
    load();
    EXPECT_EQ(reported(), QStringLiteral("added Gamma | removed Alpha | changed Beta"));
}

TEST_F(LibraryChangeReportTest, ARescanReportsTheNewAndTheVanishedROMs)
{
    roms.file(QStringLiteral("SNES/Alpha.sfc"), "alpha");
    roms.file(QStringLiteral("SNES/Beta.sfc"), "beta");
    configureRoot();
    makeRecordedManager();
    scan();
    settle();
    EXPECT_EQ(reported(), QStringLiteral("added Alpha Beta | removed - | changed -"));

    QFile::remove(roms.path(QStringLiteral("SNES/Beta.sfc")));
    roms.file(QStringLiteral("SNES/Gamma.sfc"), "gamma");
    scan();
    settle();
    EXPECT_EQ(reported(), QStringLiteral("added Gamma | removed Beta | changed -"));
}

// Each rescan of a tree changed one way reports exactly what a compare of the whole list before
// and after it gives, in the same order.
TEST_F(LibraryChangeReportTest, EveryRescanReportIsTheCompareOfTheWholeLists)
{
    roms.file(QStringLiteral("SNES/Alpha.sfc"), "alpha");
    roms.file(QStringLiteral("SNES/Beta.sfc"), "beta");
    roms.file(QStringLiteral("SNES/Delta.sfc"), "delta");
    roms.file(QStringLiteral("Arcade/Epsilon.zip"), "epsilon");
    configureRoot();
    GameLibraryManager& m = makeRecordedManager();
    QList<Game> seen;
    QObject::connect(&m, &GameLibraryManager::gameChanges, [&](const GameListChange& change) {
        const GameListChange whole = GameListChange::between(seen, m.games());
        EXPECT_EQ(change.added, whole.added);
        EXPECT_EQ(change.removed, whole.removed);
        EXPECT_EQ(change.changed, whole.changed);
        EXPECT_EQ(change.reordered, whole.reordered);
        // Moves on only after the compare, so a list change that went unreported would show up as
        // a mismatch in the next report.
        seen = m.games();
    });
    scan();
    settle();
    reported();

    // The edits build on each other, so their order matters: Alpha must still be there to be
    // renamed. The rewritten Delta also differs in length, not just in content.
    const std::vector<std::pair<const char*, std::function<void()>>> edits{
        {"a new ROM", [this] { roms.file(QStringLiteral("SNES/Gamma.sfc"), "gamma"); }},
        {"a new ROM first by title", [this] { roms.file(QStringLiteral("SNES/Aardvark.sfc"), "aardvark"); }},
        {"a ROM gone", [this] { QFile::remove(roms.path(QStringLiteral("SNES/Beta.sfc"))); }},
        {"a ROM rewritten", [this] { roms.file(QStringLiteral("SNES/Delta.sfc"), "delta, second dump"); }},
        {"a ROM renamed",
         [this] {
             QFile::rename(roms.path(QStringLiteral("SNES/Alpha.sfc")),
                           roms.path(QStringLiteral("SNES/Zeta.sfc")));
         }},
        {"a ROM in another system", [this] { roms.file(QStringLiteral("Arcade/Eta.zip"), "eta"); }},
        {"nothing", [] {}},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        edit();
        scan();
        settle();
        // The text is not needed here; the call checks the counts under this edit's name and
        // resets them.
        reported();
    }
    EXPECT_EQ(seen.size(), m.games().size());
}
