/*
 * Holds the texts that posters and observers of AppEventBus have to agree on: the event names and
 * the keys of their payload maps. The bus finds observers by comparing the name's text, so a
 * mismatch raises no error and simply reaches nobody.
 */
#pragma once

#include <QString>
#include <QStringList>

// The program's event names; each name's text equals the member name.
namespace AppEvent {
// #name turns the argument into text: ZORVANE_EVENT(launchGame) defines launchGame as
// "launchGame", so renaming a member changes its text too. The macro is undefined after the list
// to keep it out of the including files.
#define ZORVANE_EVENT(name) inline const QString name = QStringLiteral(#name);
ZORVANE_EVENT(showGameManager)
ZORVANE_EVENT(showGameStats)
ZORVANE_EVENT(showSetupGuide)
ZORVANE_EVENT(showLibraryStructureGuide)
ZORVANE_EVENT(showSupportPrivacy)
ZORVANE_EVENT(showRetroArchCrashAlert)
ZORVANE_EVENT(openScreenScraperSettings)
ZORVANE_EVENT(calculateSHA1Hashes)
ZORVANE_EVENT(showWikidataEnrich)
ZORVANE_EVENT(exportLibrary)
ZORVANE_EVENT(importLibrary)
ZORVANE_EVENT(romsCleanedUp)
ZORVANE_EVENT(requestManualScan)
ZORVANE_EVENT(metadataUpdateCompleted)
ZORVANE_EVENT(scanProgressUpdate)
ZORVANE_EVENT(updateCoversOnline)
ZORVANE_EVENT(updateThumbsOnline)
ZORVANE_EVENT(updateVideosOnline)
ZORVANE_EVENT(screenScraperWillReplaceVideo)
ZORVANE_EVENT(launchGame)
ZORVANE_EVENT(gameWillLaunch)
ZORVANE_EVENT(gameSessionEnded)
ZORVANE_EVENT(retroArchDidTerminate)
ZORVANE_EVENT(retroArchContentLoadFailed)
ZORVANE_EVENT(resetAllStats)
ZORVANE_EVENT(resetStatsUnderTenMinutes)
ZORVANE_EVENT(romRootDidChange)
#undef ZORVANE_EVENT

// All names in declaration order.
const QStringList& allNames();
} // namespace AppEvent

// Payload keys.
namespace AppEventKey {
// These texts are typed by hand, without the macro, so a renamed key needs both spellings changed.
// Looking up an absent key in a QVariantMap gives an invalid QVariant, not an error.
inline const QString rom = QStringLiteral("rom");
inline const QString core = QStringLiteral("core");
inline const QString system = QStringLiteral("system");
inline const QString gameID = QStringLiteral("gameID");
inline const QString exitCode = QStringLiteral("exitCode");
inline const QString success = QStringLiteral("success");
inline const QString gameTitle = QStringLiteral("gameTitle");
inline const QString coreHint = QStringLiteral("coreHint");
inline const QString elapsedSeconds = QStringLiteral("elapsedSeconds");
inline const QString removedCount = QStringLiteral("removedCount");
inline const QString count = QStringLiteral("count");
inline const QString progress = QStringLiteral("progress");
inline const QString message = QStringLiteral("message");
inline const QString finished = QStringLiteral("finished");
} // namespace AppEventKey
