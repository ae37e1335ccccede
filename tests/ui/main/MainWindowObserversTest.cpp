/*
 * Posts application events on the bus and checks what the main window's state makes of them:
 * sheets, dialogs, messages, launches and recorded play time. Most tests bring the fixture's state
 * up with showWith, post an event, and read the state or the recorded lists; the first builds its
 * own state and observers to compare before and after appearing. Effects that may come later are
 * polled for or drained before they are judged. The tables also pin down how strictly payload
 * values are read, and the last two tests cover the library notice and a scan without its ROM
 * folder.
 */
#include "ui/main/EventPayloads.h"

#include "support/QStringPrinter.h"
#include "ui/main/MainWindowPlayFixture.h"

#include <QUrl>

#include <limits>

namespace {
using Sheet = MainWindowState::Sheet;
using Dialog = MainWindowState::Dialog;
using Message = MainWindowState::Message;

// Adds nothing to the play fixture; it gives these tests a suite name of their own.
class MainWindowObserversTest : public MainWindowPlayFixture {};

} // namespace

TEST_F(MainWindowObserversTest, MenuEventsOpenTheirSheetsAndDialogsOnlyWhileTheWindowIsShown)
{
    struct Case {
        QString event;
        std::function<bool(const MainWindowState&)> opened;
    };
    // Turns a sheet into a predicate over the state. The value is captured by copy, since the
    // predicate outlives this call inside the table.
    const auto sheet = [](Sheet s) {
        return [s](const MainWindowState& state) { return state.isShowing(s); };
    };
    const auto dialog = [](Dialog d) {
        return [d](const MainWindowState& state) { return state.isShowing(d); };
    };
    const Case cases[] = {
        {AppEvent::showGameManager, sheet(Sheet::gameManagement)},
        {AppEvent::showGameStats, sheet(Sheet::gameStats)},
        {AppEvent::exportLibrary, dialog(Dialog::backupExporter)},
        {AppEvent::importLibrary, dialog(Dialog::backupImporter)},
        {AppEvent::resetAllStats, dialog(Dialog::resetAllStatsConfirmation)},
        {AppEvent::resetStatsUnderTenMinutes, dialog(Dialog::resetStatsUnderTenMinutesConfirmation)},
        {AppEvent::showSetupGuide, sheet(Sheet::setupGuide)},
        {AppEvent::showLibraryStructureGuide, sheet(Sheet::libraryStructureGuide)},
        {AppEvent::showSupportPrivacy, sheet(Sheet::supportPrivacy)},
        {AppEvent::requestManualScan, sheet(Sheet::manualScan)},
        {AppEvent::showWikidataEnrich, sheet(Sheet::wikidataEnrich)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.toStdString());
        // Every case gets a new state, so a sheet opened by an earlier event cannot pass for this
        // one's. The observers are declared after the state they refer to and are therefore
        // destroyed before it.
        MainWindowState fresh(*context);
        MainWindowObservers freshObservers(fresh, *context);
        // Constructing the observers must not be enough to react: this post comes before appear()
        // and has to be lost, not kept for later.
        AppEventBus::post(c.event);
        EXPECT_FALSE(c.opened(fresh)) << "before the window came on screen";
        fresh.appear();
        fresh.appear(); // a second appearance does not double anything
        // A second installation would make this 38. The number has to follow when an observer is
        // added or removed.
        EXPECT_EQ(fresh.installedObserverCount(), 19);
        // Posted again, because the first post was dropped.
        AppEventBus::post(c.event);
        // The scan screen waits for the look at the ROM folder.
        EXPECT_TRUE(processEventsUntil([&] { return c.opened(fresh); }));
    }
}

TEST_F(MainWindowObserversTest, OnlineMediaUpdatesOpenTheScrapeOptionsWithTheirPreset)
{
    showWith({});
    const struct {
        QString event;
        ScreenScraperMediaKind kind;
    } cases[] = {{AppEvent::updateCoversOnline, ScreenScraperMediaKind::covers},
                 {AppEvent::updateThumbsOnline, ScreenScraperMediaKind::thumbs},
                 {AppEvent::updateVideosOnline, ScreenScraperMediaKind::videos}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event.toStdString());
        // Closed before each post, so an open sheet proves that this event opened it and not the
        // one before.
        state->setShowing(Sheet::screenScraperSettings, false);
        AppEventBus::post(c.event);
        EXPECT_TRUE(state->isShowing(Sheet::screenScraperSettings));
        // The preset holds just the kind of the latest event: after covers, the thumbs event must
        // leave thumbs alone, not both.
        EXPECT_EQ(state->pendingScreenScraperMediaPreset(), ScreenScraperMediaKinds{c.kind});
    }
}

TEST_F(MainWindowObserversTest, PayloadsCountOnlyInTheirOwnType)
{
    const Game g = game(QStringLiteral("Zelda"), rom(QStringLiteral("NES/zelda.nes")), QStringLiteral("NES"),
                        QStringLiteral("nestopia"));
    showWith({g});
    // The id as a real QUuid, in contrast to the cases that pass g.id.toString().
    const QVariant id = QVariant::fromValue(g.id);

    struct Case {
        const char* name;
        QString event;
        QVariantMap payload;
        // Runs after the event was posted and drained. The lambdas capture the test's locals by
        // reference, so the table must not outlive the test.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a ROM as a file URL is no launch",
         AppEvent::launchGame,
         {{AppEventKey::rom, QUrl::fromLocalFile(g.rom)}, {AppEventKey::gameID, id}},
         [&] {
             // QVariant could turn the URL into a string, but the path counts only when it is a
             // string already, so no launch is recorded.
             EXPECT_TRUE(state->isShowing(Dialog::launchUnavailable));
             EXPECT_TRUE(launches.isEmpty());
         }},
        {"no payload is no launch",
         AppEvent::launchGame,
         {},
         [&] { EXPECT_TRUE(state->isShowing(Dialog::launchUnavailable)); }},
        {"no core routes with fbneo",
         AppEvent::launchGame,
         {{AppEventKey::rom, rom(QStringLiteral("x/y.zip"))}},
         [&] {
             // The assertion leaves just this lambda, and keeps launches[0] from being read on an
             // empty list.
             ASSERT_EQ(launches.size(), 1);
             EXPECT_EQ(launches[0].request.core, QStringLiteral("fbneo"));
         }},
        {"a game id as text counts no launch",
         AppEvent::launchGame,
         {{AppEventKey::rom, g.rom}, {AppEventKey::core, g.core}, {AppEventKey::gameID, g.id.toString()}},
         [&] {
             // The launch still goes ahead, but without an id, so the game's open count stays at 0
             // even though the text spells a valid id.
             ASSERT_EQ(launches.size(), 1);
             EXPECT_EQ(launches[0].request.gameID, std::nullopt);
             EXPECT_EQ(openCount(g.id), 0);
         }},
        {"exit code 11",
         AppEvent::showRetroArchCrashAlert,
         {{AppEventKey::exitCode, 11}},
         [&] {
             EXPECT_EQ(state->message(Message::retroArchCrash),
                       QStringLiteral("RetroArch quit unexpectedly (exit code 11)."));
         }},
        {"exit code -6 as a 64-bit number",
         AppEvent::showRetroArchCrashAlert,
         {{AppEventKey::exitCode, qint64(-6)}},
         [&] {
             // The stored type may be wider than 32 bits as long as the value fits. The case with
             // 1 shifted left by 33 does not fit and gives no message.
             EXPECT_EQ(state->message(Message::retroArchCrash),
                       QStringLiteral("RetroArch quit unexpectedly (exit code -6)."));
         }},
        {"exit code as text",
         AppEvent::showRetroArchCrashAlert,
         {{AppEventKey::exitCode, QStringLiteral("11")}},
         [&] { EXPECT_FALSE(state->message(Message::retroArchCrash)); }},
        {"exit code beyond 32 bits",
         AppEvent::showRetroArchCrashAlert,
         {{AppEventKey::exitCode, qint64(1) << 33}},
         [&] { EXPECT_FALSE(state->message(Message::retroArchCrash)); }},
        {"a title",
         AppEvent::retroArchContentLoadFailed,
         {{AppEventKey::gameTitle, QStringLiteral(" \tZelda\n ")}},
         [&] {
             // Spaces and tabs are trimmed at the ends, line breaks are not: the leading space and
             // tab go, the last space goes, and trimming stops at the newline, which stays in the
             // message.
             EXPECT_EQ(
                 state->message(Message::contentLoadFailed),
                 QStringLiteral("RetroArch could not load “Zelda\n”. The file may be damaged or need another "
                                "core."));
         }},
        {"a title of blanks",
         AppEvent::retroArchContentLoadFailed,
         {{AppEventKey::gameTitle, QStringLiteral("   ")}},
         [&] {
             // Three blanks trim to nothing, and an empty title is reported as “Unknown”, just
             // like a missing one.
             EXPECT_EQ(
                 state->message(Message::contentLoadFailed),
                 QStringLiteral("RetroArch could not load “Unknown”. The file may be damaged or need another "
                                "core."));
         }},
        {"no title at all",
         AppEvent::retroArchContentLoadFailed,
         {},
         [&] {
             EXPECT_TRUE(state->message(Message::contentLoadFailed)->contains(QStringLiteral("“Unknown”")));
         }},
        {"0 removed ROMs",
         AppEvent::romsCleanedUp,
         {{AppEventKey::removedCount, 0}},
         [&] { EXPECT_FALSE(state->message(Message::romsCleanup)); }},
        {"3 removed ROMs",
         AppEvent::romsCleanedUp,
         {{AppEventKey::removedCount, 3}},
         [&] {
             // A count above zero gives the message; the case before shows that 0 gives none.
             EXPECT_EQ(state->message(Message::romsCleanup),
                       QStringLiteral("3 games whose ROM files are gone were removed from the library."));
         }},
        {"a 0 s session still records",
         AppEvent::gameSessionEnded,
         {{AppEventKey::gameID, id}, {AppEventKey::elapsedSeconds, 0}},
         [&] {
             // Zero seconds is a value, not a missing one, so an entry is still recorded.
             EXPECT_EQ(playtimes, (QList<QPair<QUuid, qint64>>{{g.id, 0}}));
         }},
        {"a session of 95 s",
         AppEvent::gameSessionEnded,
         {{AppEventKey::gameID, id}, {AppEventKey::elapsedSeconds, qint64(95)}},
         [&] {
             EXPECT_EQ(playtimes, (QList<QPair<QUuid, qint64>>{{g.id, 95}}));
             // The library is shared by all cases, so the total adds up over the table: 0 from the
             // case before plus 95. Another accepted session placed ahead of this one would change
             // the sum.
             EXPECT_EQ(library->game(g.id)->totalPlayTimeSeconds, 95);
         }},
        {"a session with the id as text",
         AppEvent::gameSessionEnded,
         {{AppEventKey::gameID, g.id.toString()}, {AppEventKey::elapsedSeconds, 5}},
         [&] { EXPECT_TRUE(playtimes.isEmpty()); }},
        {"a session with the seconds as text",
         AppEvent::gameSessionEnded,
         {{AppEventKey::gameID, id}, {AppEventKey::elapsedSeconds, QStringLiteral("5")}},
         [&] { EXPECT_TRUE(playtimes.isEmpty()); }},
        {"a session of a game no longer in the library",
         AppEvent::gameSessionEnded,
         {{AppEventKey::gameID, QVariant::fromValue(QUuid::createUuid())}, {AppEventKey::elapsedSeconds, 5}},
         [&] { EXPECT_TRUE(playtimes.isEmpty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the checks read, so leftovers of one case cannot satisfy the next. The
        // library is not reset: open counts and play time carry over, and the order of the cases
        // matters.
        launches.clear();
        playtimes.clear();
        state->setShowing(Dialog::launchUnavailable, false);
        for (const Message m : {Message::retroArchCrash, Message::contentLoadFailed, Message::romsCleanup})
            state->setMessage(m, std::nullopt);
        AppEventBus::post(c.event, c.payload);
        // Lets deferred work finish first. Otherwise the checks that nothing happened could pass
        // simply by looking too early.
        drainEvents();
        c.check();
    }
}

TEST(EventPayloads, NumbersReadOnlyWhenIntegralAndInRange)
{
    // Each value has two expected results, as the ranges differ: 1 shifted left by 31 is
    // 2147483648, one above the 32-bit maximum, yet fits 64 bits. The largest quint64 fits
    // neither. 11.0 is integral and accepted, 11.5 is not. Text and booleans are refused although
    // QVariant could convert them.
    const struct {
        QVariant value;
        std::optional<qint32> as32;
        std::optional<qint64> as64;
    } cases[] = {
        {QVariant(11), 11, 11},
        {QVariant(qint64(-6)), -6, -6},
        {QVariant(uint(7)), 7, 7},
        {QVariant(11.0), 11, 11},
        {QVariant(11.5), std::nullopt, std::nullopt},
        {QVariant(qint64(1) << 31), std::nullopt, qint64(1) << 31},
        {QVariant(std::numeric_limits<quint64>::max()), std::nullopt, std::nullopt},
        {QVariant(QStringLiteral("11")), std::nullopt, std::nullopt},
        {QVariant(true), std::nullopt, std::nullopt},
        {QVariant(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        // An empty optional means the value was refused, which keeps it apart from a genuine 0.
        EXPECT_EQ(EventPayloads::integer32(c.value), c.as32);
        EXPECT_EQ(EventPayloads::integer(c.value), c.as64);
    }
}

TEST_F(MainWindowObserversTest, LibraryNoticeIsShownOnce)
{
    // Set before the window state comes up, so the notice has to be picked up on appearing rather
    // than through a change signal.
    library->setLibraryLoadNotice(QStringLiteral("restored from a backup"));
    showWith({});
    EXPECT_EQ(state->message(Message::libraryLoadError), QStringLiteral("restored from a backup"));
    // Showing the notice also takes it out of the library, which is what keeps it from being shown
    // again.
    EXPECT_EQ(library->libraryLoadNotice(), std::nullopt);

    state->setMessage(Message::libraryLoadError, std::nullopt); // the alert was closed
    // This one arrives while the state is on screen and must show at once, without another
    // appearance.
    library->setLibraryLoadNotice(QStringLiteral("second"));
    EXPECT_EQ(state->message(Message::libraryLoadError), QStringLiteral("second"));
    EXPECT_EQ(library->libraryLoadNotice(), std::nullopt);

    state->disappear();
    library->setLibraryLoadNotice(QStringLiteral("while away"));
    // The message “second” was never cleared and may still stand, so the check is against the new
    // text instead of expecting no message.
    EXPECT_FALSE(state->message(Message::libraryLoadError) == QStringLiteral("while away"));
    state->appear();
    // The notice waited in the library while the state was away, and appearing again picks it up
    // in place of the older message.
    EXPECT_EQ(state->message(Message::libraryLoadError), QStringLiteral("while away"));
}

TEST_F(MainWindowObserversTest, AScanRequestWithTheROMFolderAwaySaysSoInsteadOfScanning)
{
    // A path below the test's own directory that this test does not create, so a root set to it is
    // not there.
    const QString away = dir.filePath(QStringLiteral("disk/roms"));
    addROM(QStringLiteral("SNES/Mario.sfc"));
    const struct {
        const char* name;
        // Without a value the setting is removed altogether, which is a different case from a root
        // that is set but cannot be found.
        std::optional<QString> root;
        bool scanShown;
    } cases[] = {
        {"root there", roms(), true},
        {"root away", away, false},
        {"no root: the scan says so itself", std::nullopt, true},
    };
    showWith({game(QStringLiteral("Mario"), rom(QStringLiteral("SNES/Mario.sfc")), QStringLiteral("SNES"),
                   QStringLiteral("snes9x"))});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.root)
            AppPrefs::setValue(AppPrefs::romRootKey, *c.root);
        else
            AppPrefs::remove(AppPrefs::romRootKey);
        // Both possible outcomes are reset first. Otherwise the wait below would end at once on
        // the result of the previous case.
        state->setShowing(Sheet::manualScan, false);
        state->setMessage(Message::romRootAway, std::nullopt);
        AppEventBus::post(AppEvent::requestManualScan);
        // Waits for either outcome, so a wrong one fails the checks below instead of running into
        // the time limit.
        ASSERT_TRUE(processEventsUntil(
            [&] { return state->isShowing(Sheet::manualScan) || state->message(Message::romRootAway); }));
        // Gives the other outcome a chance to turn up as well, since the sheet and the message
        // must exclude each other.
        drainEvents();
        EXPECT_EQ(state->isShowing(Sheet::manualScan), c.scanShown);
        if (!c.scanShown) {
            // With value_or a missing message becomes an ordinary mismatch in the comparison
            // instead of a read from an empty optional.
            const QString said = state->message(Message::romRootAway).value_or(QString());
            EXPECT_EQ(said,
                      LocalizationManager::shared().localized(QStringLiteral("rom_root_away_scan"), {away}));
        } else {
            EXPECT_FALSE(state->message(Message::romRootAway));
        }
    }
    // Opening the scan sheet is not a scan: after all three requests none may be running.
    EXPECT_FALSE(library->isScanningInProgress());
}
