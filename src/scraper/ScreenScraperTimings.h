#pragma once

#include "installing/Downloader.h"

#include <QtGlobal>

#include <array>
#include <chrono>

// Every wait of the ScreenScraper client in one place; tests scale them down.
struct ScreenScraperTimings {
    using ms = std::chrono::milliseconds;

    // Least time between the starts of two requests: before the account profile is known, for an
    // account with one thread, and for an account with more.
    ms spacingWithoutProfile{800};
    ms spacingSingleThread{2000};
    ms spacingMultiThread{100};
    // Idle time-out of the account requests.
    ms basicRequestTimeout{30000};
    // The longest a whole transfer may take.
    ms transferLimit{60000};
    // Pause after a timed-out attempt (after the last one too).
    ms timeoutCooldown{2000};
    // Pauses before the second and the third attempt.
    std::array<ms, 2> retryDelays{ms(2000), ms(5000)};
    // Idle time-out of a media download.
    ms mediaIdleTimeout{30000};
    // A media download that takes fewer than mediaFloorBytes in the last mediaFloorWindow fails as
    // too slow, judged over a window that slides with the body once it has run that long.
    qint64 mediaFloorBytes = Downloader::speedFloor.bytes;
    ms mediaFloorWindow = Downloader::speedFloor.window;
    // Idle time-out of a game's details.
    ms detailsTimeout{30000};
    // Idle time-out of a text search: for an account with one thread, and otherwise (or unknown).
    ms searchTimeoutSingleThread{60000};
    ms searchTimeout{20000};
    // A game identification's lookups by ROM name or digest, for a higher account level and
    // otherwise: idle time-out, whole-transfer limit, and the pause after a candidate that missed.
    ms lookupIdleTimeoutHigher{10000};
    ms lookupIdleTimeout{45000};
    ms lookupLimitHigher{15000};
    ms lookupLimit{60000};
    ms candidatePauseHigher{80};
    ms candidatePause{350};
    // Pause before the one retry of a lookup after a transient network error.
    ms lookupRetryPause{1000};
    // One game identification, all its lookups and pauses included, ends by then.
    ms identificationDeadline{60000};
};
