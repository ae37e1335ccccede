/*
 * Checks the values that describe the main window's alerts, without opening a window. One overload
 * of MainWindowAlert::of turns a dialog flag into a title, a text and buttons, or into nothing for
 * the two backup dialogs; the other builds an alert from a message and its optional text. The last
 * test covers the count of briefly played games, the number that the reset confirmation puts in
 * its text. The expected texts are English, so the tests share one English table.
 */
#include "ui/main/MainWindowAlert.h"

#include "core/LocalizationManager.h"
#include "support/GameBuilder.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

using Dialog = MainWindowState::Dialog;
using Message = MainWindowState::Message;
using Role = MainWindowAlert::Role;
using Action = MainWindowAlert::Action;
using Button = MainWindowAlert::Button;

// Built on the first call and then shared. English is asked for by name because the cases compare
// against English literals.
const LocalizationManager& english()
{
    static const LocalizationManager texts(QStringLiteral(":"), {QStringLiteral("en")});
    return texts;
}

// Differs from okPlain in its role alone: the dialog alerts expect "OK" as the cancel button, the
// messages expect it as a plain one.
const Button okCancel{QStringLiteral("OK"), Role::cancel, Action::close};
const Button okPlain{QStringLiteral("OK"), Role::plain, Action::close};
const Button cancel{QStringLiteral("Cancel"), Role::cancel, Action::close};

// Both statistics are set as given, so std::nullopt reaches the counting code as a missing value
// and not as 0.
Game played(std::optional<qint64> opens, std::optional<qint64> seconds)
{
    Game game = GameBuilder().titolo(QStringLiteral("G")).rom(QStringLiteral("/r/Arcade/g.zip"));
    game.openCount = opens;
    game.totalPlayTimeSeconds = seconds;
    return game;
}

} // namespace

TEST(MainWindowAlert, EachFlagAsksForItsTitleTextAndButtons)
{
    // An empty `alert` means that the dialog has none, as for the two backup panels.
    const struct {
        Dialog dialog;
        std::optional<MainWindowAlert> alert;
    } cases[] = {
        {Dialog::launchUnavailable,
         MainWindowAlert{QStringLiteral("Game Unavailable"),
                         QStringLiteral("This game cannot be started: its ROM file is not known."),
                         {okCancel}}},
        {Dialog::openBOREngineMissingAlert,
         MainWindowAlert{
             QStringLiteral("Launch Error"),
             QStringLiteral("The OpenBOR engine was not found. Locate it to play OpenBOR games."),
             {{QStringLiteral("Locate OpenBOR…"), Role::plain, Action::locateOpenBOR}, okCancel}}},
        {Dialog::resetAllStatsConfirmation,
         MainWindowAlert{
             QStringLiteral("Reset All Statistics?"),
             english().localized(QStringLiteral("confirm_reset_all_message")),
             {{english().localized(QStringLiteral("reset_all")), Role::destructive, Action::resetAllStats},
              cancel}}},
        {Dialog::resetStatsUnderTenMinutesConfirmation,
         MainWindowAlert{
             english().localized(QStringLiteral("reset_under_10min")),
             QStringLiteral("The statistics of 2 games played for less than 10 minutes will be cleared."),
             {{english().localized(QStringLiteral("reset_under_10min")), Role::destructive,
               Action::resetStatsUnderTenMinutes},
              cancel}}},
        {Dialog::backupExporter, std::nullopt},
        {Dialog::backupImporter, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.dialog));
        // The count 2 goes in for each dialog, but among these cases it shows up in the
        // under-ten-minutes text alone.
        const std::optional<MainWindowAlert> alert = MainWindowAlert::of(c.dialog, english(), 2);
        // Must stop the test on a mismatch, since the lines below dereference both optionals.
        ASSERT_EQ(alert.has_value(), c.alert.has_value());
        if (!alert)
            continue;
        EXPECT_EQ(alert->title, c.alert->title);
        EXPECT_EQ(alert->text, c.alert->text);
        EXPECT_EQ(alert->buttons, c.alert->buttons);
    }
    // The expected text above comes from the same lookup as the actual one, so two empty strings
    // would also match. This rules that out.
    EXPECT_FALSE(english().localized(QStringLiteral("confirm_reset_all_message")).isEmpty());
}

TEST(MainWindowAlert, EachMessageShowsItsTextAsItIsOrItsFallback)
{
    const QString unknown = QStringLiteral("An unknown error occurred.");
    const QString markup = QStringLiteral("<b>exit</b> 139");
    // A missing text and a null one both give the fallback, except for romsCleanup, which stays
    // empty. Markup has to come through unchanged, neither stripped nor escaped.
    const struct {
        Message message;
        QString title;
        std::optional<QString> text;
        QString shown;
    } cases[] = {
        {Message::backupAlert, QStringLiteral("Launch Error"), markup, markup},
        {Message::backupAlert, QStringLiteral("Launch Error"), std::nullopt, unknown},
        {Message::retroArchCrash, QStringLiteral("RetroArch Error"), QString(), unknown},
        {Message::retroArchCrash, QStringLiteral("RetroArch Error"), markup, markup},
        {Message::contentLoadFailed, QStringLiteral("Game Could Not Be Loaded"), std::nullopt, unknown},
        {Message::romsCleanup, QStringLiteral("Library Cleaned Up"), std::nullopt, QString()},
        {Message::romsCleanup, QStringLiteral("Library Cleaned Up"), QStringLiteral("3 gone"),
         QStringLiteral("3 gone")},
        {Message::libraryLoadError, QStringLiteral("Library Problem"), std::nullopt, unknown},
        {Message::libraryExportFailed, QStringLiteral("Library Export Failed"), QStringLiteral("disk full"),
         QStringLiteral("disk full")},
        {Message::libraryImportFailed, QStringLiteral("Library Import Failed"), std::nullopt, unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.message));
        const MainWindowAlert alert = MainWindowAlert::of(c.message, c.text, english());
        EXPECT_EQ(alert.title, c.title);
        EXPECT_EQ(alert.text, c.shown);
        EXPECT_EQ(alert.buttons, QList<Button>{okPlain});
    }
}

TEST(MainWindowAlert, GamesUnderTenMinutesAreTheOpenedOnesWithAtMost599Seconds)
{
    // The limit is 10 × 60 = 600 seconds, exclusive: 599 counts and 600 does not. A missing time
    // counts like a short one, but a game with no opens, whether 0 or missing, is left out even
    // with 10 seconds on record.
    const struct {
        std::optional<qint64> opens;
        std::optional<qint64> seconds;
        bool counted;
    } cases[] = {
        {1, 599, true},
        {1, 600, false},
        {1, std::nullopt, true},
        {3, 0, true},
        {0, 10, false},
        {std::nullopt, 10, false},
        {std::nullopt, std::nullopt, false},
        {2, 36000, false},
    };
    for (const auto& c : cases) {
        // Prints a missing value as -1, which tells it apart from a real 0 in a failure.
        SCOPED_TRACE(testing::Message() << c.opens.value_or(-1) << " " << c.seconds.value_or(-1));
        EXPECT_EQ(MainWindowAlert::gamesUnderTenMinutesPlayed({played(c.opens, c.seconds)}),
                  c.counted ? 1 : 0);
    }
    EXPECT_EQ(MainWindowAlert::gamesUnderTenMinutesPlayed({}), 0);
}
