#include "FrontEndFixture.h"
#include "sync/GameStatsSyncManager.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

// Computers that share their play statistics through a sync tool, each with its own copy of the
// shared folder, run on the real statistics sync through every order of a few events. At the end
// the tool has delivered every file everywhere, and every computer, and one new to the folder,
// must show the truth: the launches made (10 s of play each) less those a reset covered, a reset
// covering every launch the computer that made it could know of (its own, those in the files it
// had read, and, after it lost its data, those its library still showed).

namespace {

constexpr qint64 day = 24 * 3600;
constexpr qint64 secondsPerLaunch = 10;

enum class Kind {
    launch,  // `on` launches the game and plays 10 s
    reset,   // `on` resets the game's statistics
    lose,    // `on` loses its app data and its folder is emptied; its next start re-seeds
    deliver, // the sync tool copies `on`'s own file into `to`'s folder
    putBack, // the sync tool puts the copy of `on`'s file held in `to`'s folder back in `on`'s
    look,    // `on` starts (or becomes active) and shows its library
};

struct Event {
    Kind kind;
    int on;
    int to = -1;
};

std::string describe(const std::vector<Event>& events)
{
    std::string text;
    for (const Event& e : events) {
        static const char* const names[] = {"launch", "reset", "lose", "deliver", "putBack", "look"};
        text += names[int(e.kind)];
        text += ' ';
        text += char('A' + e.on);
        if (e.to >= 0) {
            text += "->";
            text += char('A' + e.to);
        }
        text += "; ";
    }
    return text;
}

// What a file or a computer can tell of, as a set of launches (bit i: launch i).
using Launches = std::uint64_t;

class StatsOrdersTest : public FrontEndFixture {
  protected:
    struct Machine {
        QString home;
        QString id;
        qint64 skew = 0; // seconds its clock is ahead of the true time
        Game library;
        // The truth as the machine can know it.
        Launches own = 0;       // its own launches, all lives
        Launches claimed = 0;   // what its library showed when it last lost its data
        Launches copies = 0;    // what it read of the other machines' files
        Launches inLibrary = 0; // what its library was last brought into line with
        Launches putBack = 0;   // older versions of its own file put back in its folder
        bool claiming = false;  // it lost its data and has not settled its claim yet
    };
    enum class Outcome { truth, withinTheLimit, wrong };
    struct Shown {
        qint64 opens;
        qint64 seconds;
        bool lastPlayed;
    };

    void TearDown() override
    {
        GameStatsSyncManager::useEnvironment(std::nullopt);
        FrontEndFixture::TearDown();
    }

    // A fresh start with `count` machines, the given clocks.
    void startOver(int count, const std::vector<qint64>& skews = {})
    {
        GameStatsSyncManager::useEnvironment(std::nullopt);
        QDir(place.filePath(QStringLiteral("machines"))).removeRecursively();
        machines.clear();
        launchedBy.clear();
        covered = 0;
        atRisk = 0;
        now = utc("2025-03-10T12:00:00Z");
        for (int i = 0; i < count; ++i)
            addMachine(i < int(skews.size()) ? skews[size_t(i)] : 0);
        for (folders.assign(size_t(count), std::vector<std::optional<Launches>>(size_t(count)));
             auto& row : folders)
            std::fill(row.begin(), row.end(), std::nullopt);
    }
    Machine& addMachine(qint64 skew)
    {
        Machine m;
        m.home = place.filePath(QStringLiteral("machines/%1").arg(machines.size()));
        m.skew = skew;
        m.library = game("Zelda");
        machines.push_back(m);
        use(int(machines.size()) - 1);
        AppPrefs::setValue(SharedSavesFolder::preferenceKey,
                           QString(machines.back().home + QStringLiteral("/share")));
        QDir().mkpath(machines.back().home + QStringLiteral("/share"));
        machines.back().id = AppPrefs::deviceID();
        return machines.back();
    }
    void use(int index)
    {
        const Machine& m = machines[size_t(index)];
        AppPrefs::useSettingsFile(m.home + QStringLiteral("/Zorvane.conf"));
        SyncEnvironment env = environment();
        env.journalPath = [data = m.home](const QString& name) -> QString {
            return data + QStringLiteral("/PendingSync/") + name;
        };
        env.copiesFolder = [data = m.home]() -> QString { return data + QStringLiteral("/SyncCopies"); };
        env.now = [this, skew = m.skew] { return now.addSecs(skew); };
        GameStatsSyncManager::useEnvironment(env);
    }
    QString fileOf(int writer, int folder) const
    {
        return machines[size_t(folder)].home + QStringLiteral("/share/devices/") +
               machines[size_t(writer)].id + QStringLiteral("/stats.json");
    }
    bool claimIn(int writer) const
    {
        const QJsonObject doc = QJsonDocument::fromJson(readFile(fileOf(writer, writer))).object();
        return doc.value(QLatin1String("claims"))
            .toObject()
            .contains(machines[size_t(writer)].library.statsSyncKey());
    }

    // What machine `m` knows of now: its own file, the files in its folder, its copies.
    Launches knows(int m) const
    {
        const Machine& machine = machines[size_t(m)];
        Launches known = machine.own | machine.claimed | machine.copies | machine.putBack;
        for (size_t writer = 0; writer < machines.size(); ++writer) {
            if (int(writer) != m && folders[size_t(m)][writer])
                known |= *folders[size_t(m)][writer];
        }
        return known;
    }
    // After an event on `m`: what it read is kept in its copies, its library is in line with it,
    // and its own file (written at once) tells what its store holds.
    void settle(int m)
    {
        Machine& machine = machines[size_t(m)];
        for (size_t writer = 0; writer < machines.size(); ++writer) {
            if (int(writer) != m && folders[size_t(m)][writer])
                machine.copies |= *folders[size_t(m)][writer];
        }
        machine.inLibrary = knows(m);
        if (!QFile::exists(fileOf(m, m)))
            return;
        machine.claiming = machine.claiming && claimIn(m);
        folders[size_t(m)][size_t(m)] =
            machine.own | machine.putBack | (machine.claiming ? machine.claimed : 0);
    }

    void run(const Event& e)
    {
        now = now.addSecs(60);
        Machine& machine = machines[size_t(e.on)];
        switch (e.kind) {
        case Kind::launch:
        case Kind::reset:
        case Kind::look:
            use(e.on);
            machine.library = GameStatsSyncManager::reconcile({machine.library})[0];
            if (e.kind == Kind::launch) {
                machine.library = GameStatsSyncManager::recordLaunch(machine.library);
                machine.library = GameStatsSyncManager::recordPlaytime(secondsPerLaunch, machine.library);
                machine.own |= Launches(1) << launchedBy.size();
                launchedBy.push_back(e.on);
                // Made while another machine's claim waits: it may be taken as claimed.
                if (!machine.claiming && std::any_of(machines.begin(), machines.end(),
                                                     [](const Machine& other) { return other.claiming; }))
                    ++atRisk;
            } else if (e.kind == Kind::reset) {
                covered |= knows(e.on);
                GameStatsSyncManager::clearStats({machine.library});
                machine.library.openCount = 0;
                machine.library.totalPlayTimeSeconds = 0;
                machine.library.lastOpened = std::nullopt;
            }
            GameStatsSyncManager::flush();
            settle(e.on);
            break;
        case Kind::lose: {
            GameStatsSyncManager::useEnvironment(std::nullopt);
            for (const char* folder : {"/PendingSync", "/SyncCopies", "/share"})
                QDir(machine.home + QLatin1String(folder)).removeRecursively();
            QDir().mkpath(machine.home + QStringLiteral("/share"));
            for (auto& file : folders[size_t(e.on)])
                file = std::nullopt;
            const bool shows = machine.library.openCount.value_or(0) > 0 ||
                               machine.library.totalPlayTimeSeconds.value_or(0) > 0;
            machine.claimed = shows ? machine.inLibrary : 0;
            machine.claiming = shows;
            machine.copies = 0;
            machine.putBack = 0;
            break;
        }
        case Kind::deliver:
            if (!folders[size_t(e.on)][size_t(e.on)])
                break;
            writeFile(fileOf(e.on, e.to), readFile(fileOf(e.on, e.on)));
            folders[size_t(e.to)][size_t(e.on)] = folders[size_t(e.on)][size_t(e.on)];
            break;
        case Kind::putBack:
            if (!folders[size_t(e.to)][size_t(e.on)])
                break;
            writeFile(fileOf(e.on, e.on), readFile(fileOf(e.on, e.to)));
            machine.putBack |= *folders[size_t(e.to)][size_t(e.on)];
            break;
        }
    }

    // The sync tool delivers every file everywhere, each machine looks (settling its claims),
    // and the files go round once more.
    void quiesce()
    {
        const int count = int(machines.size());
        const auto deliverAll = [&] {
            for (int writer = 0; writer < count; ++writer) {
                for (int to = 0; to < count; ++to) {
                    if (to != writer)
                        run({Kind::deliver, writer, to});
                }
            }
        };
        deliverAll();
        for (int m = 0; m < count; ++m)
            run({Kind::look, m});
        deliverAll();
    }

    Shown shownOn(int m)
    {
        use(m);
        const Game shown = GameStatsSyncManager::reconcile({machines[size_t(m)].library})[0];
        return {shown.openCount.value_or(0), shown.totalPlayTimeSeconds.value_or(0),
                shown.lastOpened.has_value()};
    }
    // What a computer new to the folder shows, its folder filled from machine 0's.
    Shown shownOnANewMachine()
    {
        const int fresh = int(machines.size());
        addMachine(0);
        QDir().rmdir(machines.back().home + QStringLiteral("/share"));
        for (int writer = 0; writer < fresh; ++writer)
            writeFile(fileOf(writer, fresh), readFile(fileOf(writer, writer)));
        use(fresh);
        AppPrefs::setValue(SharedSavesFolder::preferenceKey,
                           QString(machines.back().home + QStringLiteral("/share")));
        use(fresh);
        const Game shown = GameStatsSyncManager::reconcile({game("Zelda")})[0];
        machines.pop_back();
        return {shown.openCount.value_or(0), shown.totalPlayTimeSeconds.value_or(0),
                shown.lastOpened.has_value()};
    }

    qint64 truth() const
    {
        Launches all = 0;
        for (size_t i = 0; i < launchedBy.size(); ++i)
            all |= Launches(1) << i;
        return std::popcount(all & ~covered);
    }

    // Runs the events after `prefix`, lets the files go round and compares what every computer
    // shows with the truth; false (with the failure reported) when one differs.
    Outcome check(const std::vector<Event>& prefix, const std::vector<Event>& events, int count,
                  const std::vector<qint64>& skews)
    {
        startOver(count, skews);
        for (const Event& e : prefix)
            run(e);
        for (const Event& e : events)
            run(e);
        quiesce();
        return showsTheTruth(events, skews);
    }
    // Every computer, and one new to the folder, shows the truth; or, when launches were made
    // while another computer's claim waited, never more than the truth and less by at most those
    // launches (a computer that kept an older copy of the claiming computer's file may see more).
    Outcome showsTheTruth(const std::vector<Event>& events, const std::vector<qint64>& skews)
    {
        const int count = int(machines.size());
        const qint64 expected = truth();
        bool exact = true;
        for (int m = 0; m <= count; ++m) {
            const Shown shown = m < count ? shownOn(m) : shownOnANewMachine();
            exact = exact && shown.opens == expected;
            if (shown.opens <= expected && shown.opens >= expected - atRisk &&
                shown.seconds == shown.opens * secondsPerLaunch && shown.lastPlayed == (shown.opens > 0))
                continue;
            ADD_FAILURE() << describe(events) << "skews " << skews.front() / day << "d: computer "
                          << (m < count ? char('A' + m) : 'N') << " shows " << shown.opens << " launches, "
                          << shown.seconds << " s" << (shown.lastPlayed ? ", a date" : ", no date")
                          << "; truth " << expected << ", " << atRisk << " made while a claim waited";
            return Outcome::wrong;
        }
        return exact ? Outcome::truth : Outcome::withinTheLimit;
    }

    // In memory where there is such a folder: the sync flushes every write to disk, and these
    // are many.
    QTemporaryDir place{QDir(QStringLiteral("/dev/shm")).exists()
                            ? QStringLiteral("/dev/shm/zorvane-orders-XXXXXX")
                            : QDir::tempPath() + QStringLiteral("/zorvane-orders-XXXXXX")};
    std::vector<Machine> machines;
    std::vector<int> launchedBy;
    Launches covered = 0;
    qint64 atRisk = 0;
    // folders[f][w]: what the version of machine w's file in machine f's folder tells of.
    std::vector<std::vector<std::optional<Launches>>> folders;
};

// Machines 0..count-1 each launch `times` times and see each other's files.
std::vector<Event> playedEverywhere(int count, int times = 1)
{
    std::vector<Event> events;
    for (int m = 0; m < count; ++m) {
        for (int i = 0; i < times; ++i)
            events.push_back({Kind::launch, m});
    }
    for (int w = 0; w < count; ++w) {
        for (int to = 0; to < count; ++to) {
            if (to != w)
                events.push_back({Kind::deliver, w, to});
        }
    }
    for (int m = 0; m < count; ++m)
        events.push_back({Kind::look, m});
    return events;
}

} // namespace

// Re-seeds after a computer lost its app data, across resets it had or had not seen and
// computers whose files come late.
TEST_F(StatsOrdersTest, ReSeedsShowTheTruthAcrossResetsAndLateComputers)
{
    const int a = 0, b = 1;
    struct Case {
        const char* name;
        int machines;
        std::vector<qint64> clocks;
        std::vector<Event> events; // after each machine launched 5 times and saw the others
        qint64 truth;
    };
    const std::vector<Case> cases{
        {"a reset the re-seeding computer had not received",
         2,
         {0, 0},
         {{Kind::reset, b}, {Kind::lose, a}, {Kind::launch, a}},
         1},
        {"the same with its clock three days behind",
         2,
         {-3 * day, 0},
         {{Kind::reset, b}, {Kind::lose, a}, {Kind::launch, a}},
         1},
        {"a reset made after the claim without seeing it, a launch before and after",
         2,
         {0, 0},
         {{Kind::lose, a}, {Kind::launch, a}, {Kind::reset, b}, {Kind::launch, a}},
         2},
        {"a second re-seed that sees the first's claim",
         2,
         {0, 0},
         {{Kind::lose, a}, {Kind::launch, a}, {Kind::lose, b}, {Kind::deliver, a, b}, {Kind::launch, b}},
         12},
        {"three computers, one hidden while the claim would settle",
         3,
         {0, 0, 0},
         {{Kind::lose, a}, {Kind::deliver, b, a}, {Kind::look, a}, {Kind::launch, a}, {Kind::look, a}},
         16},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        startOver(row.machines, row.clocks);
        for (const Event& e : playedEverywhere(row.machines, 5))
            run(e);
        for (const Event& e : row.events)
            run(e);
        quiesce();
        EXPECT_EQ(truth(), row.truth);
        EXPECT_EQ(showsTheTruth(row.events, row.clocks), Outcome::truth);
    }
}

// Every order of each set of events, after the prefix, on the real sync.
TEST_F(StatsOrdersTest, EveryOrderShowsTheTruthOnEveryComputer)
{
    const int a = 0, b = 1, c = 2;
    struct Family {
        const char* name;
        int machines;
        std::vector<Event> prefix;
        std::vector<Event> events; // every order of these
        std::vector<std::vector<qint64>> clocks;
    };
    const auto with = [](std::vector<Event> events, std::initializer_list<Event> more) {
        events.insert(events.end(), more);
        return events;
    };
    // Bound: five events of one kind of fault, or four with skewed clocks, in every order, after
    // the prefix; the files go round only when an event says so, then everywhere at the end.
    const std::vector<Family> families{
        {"a reset crossing a re-seed",
         2,
         playedEverywhere(2),
         {{Kind::reset, b}, {Kind::lose, a}, {Kind::launch, a}, {Kind::deliver, a, b}, {Kind::deliver, b, a}},
         {{0, 0}}},
        {"the same with skewed clocks",
         2,
         playedEverywhere(2),
         {{Kind::reset, b}, {Kind::lose, a}, {Kind::launch, a}, {Kind::deliver, b, a}},
         {{-3 * day, 0}, {3 * day, 0}}},
        {"two re-seeds",
         2,
         with(playedEverywhere(2), {{Kind::lose, a}, {Kind::lose, b}}),
         {{Kind::launch, a}, {Kind::launch, b}, {Kind::deliver, a, b}, {Kind::deliver, b, a}},
         {{0, 0}}},
        {"an older file put back over a re-seed",
         2,
         with(playedEverywhere(2), {{Kind::lose, a}}),
         {{Kind::launch, a}, {Kind::putBack, a, b}, {Kind::reset, b}, {Kind::deliver, b, a}},
         {{0, 0}}},
        {"three computers, files coming late",
         3,
         with(playedEverywhere(3), {{Kind::lose, a}}),
         {{Kind::deliver, b, a}, {Kind::deliver, c, a}, {Kind::launch, a}, {Kind::reset, c}},
         {{0, 0, 0}}},
        {"another computer plays while a claim waits",
         2,
         with(playedEverywhere(2), {{Kind::lose, a}}),
         {{Kind::look, a}, {Kind::launch, b}, {Kind::deliver, a, b}, {Kind::deliver, b, a}},
         {{0, 0}}},
    };
    int orders = 0;
    int exact = 0;
    int withinTheLimit = 0;
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        std::vector<int> order(f.events.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        for (const auto& clocks : f.clocks) {
            std::sort(order.begin(), order.end());
            do {
                std::vector<Event> events;
                for (int i : order)
                    events.push_back(f.events[size_t(i)]);
                ++orders;
                const Outcome outcome = check(f.prefix, events, f.machines, clocks);
                exact += outcome == Outcome::truth ? 1 : 0;
                withinTheLimit += outcome == Outcome::withinTheLimit ? 1 : 0;
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }
    RecordProperty("orders", orders);
    RecordProperty("exact", exact);
    RecordProperty("withinTheLimit", withinTheLimit);
    std::printf("%d orders: %d show the truth, %d lose no more than was played while a claim waited\n",
                orders, exact, withinTheLimit);
}
