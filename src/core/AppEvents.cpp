/*
 * Builds the list of event names once, on the first call. The list is written by hand, so a name
 * added with ZORVANE_EVENT in the header must be added here too, at the same position, to keep the
 * declaration order.
 */
#include "core/AppEvents.h"

const QStringList& AppEvent::allNames()
{
    static const QStringList names{
        showGameManager,
        showGameStats,
        showSetupGuide,
        showLibraryStructureGuide,
        showSupportPrivacy,
        showRetroArchCrashAlert,
        openScreenScraperSettings,
        calculateSHA1Hashes,
        showWikidataEnrich,
        exportLibrary,
        importLibrary,
        romsCleanedUp,
        requestManualScan,
        metadataUpdateCompleted,
        scanProgressUpdate,
        updateCoversOnline,
        updateThumbsOnline,
        updateVideosOnline,
        screenScraperWillReplaceVideo,
        launchGame,
        gameWillLaunch,
        gameSessionEnded,
        retroArchDidTerminate,
        retroArchContentLoadFailed,
        resetAllStats,
        resetStatsUnderTenMinutes,
        romRootDidChange,
    };
    return names;
}
