#pragma once

#include "scraper/DownloadStatus.h"
#include "scraper/GameDownloadProgress.h"
#include "scraper/OverallProgress.h"
#include "scraper/SSMediaType.h"

#include <QColor>
#include <QList>
#include <QString>

// What the progress sheet shows of a run's totals and of each game's row.
namespace ScrapeProgressRules {

// The named colours of the sheet.
enum class Tint { green, red, orange, blue, purple, pink, indigo, brown, grey, secondary };
QColor colour(Tint tint);

// "Overall Progress" percentage, e.g. "99%".
QString percentText(const OverallProgress& progress);
// The success-rate row shows once every game has ended.
bool showsSuccessRate(const OverallProgress& progress);
// Completed share of all games as a whole percentage; 0 without games.
int successRate(const OverallProgress& progress);
// "Success Rate: 90%".
QString successRateText(const OverallProgress& progress);
// The rate row's icon: green check at 90 % and above, else orange exclamation mark.
bool successRateIsGood(const OverallProgress& progress);

// A status icon: a spinner, or a symbol in a colour.
struct StatusIcon {
    bool spinner = false;
    QString symbol;
    Tint tint = Tint::secondary;
};
StatusIcon statusIcon(const DownloadStatus& status);
QString statusText(const DownloadStatus& status);

struct MediaIcon {
    QString symbol;
    Tint tint;
    bool operator==(const MediaIcon&) const = default;
};
MediaIcon mediaIcon(SSMediaType type);
// One icon per downloaded type, in the set's order.
QList<MediaIcon> mediaIcons(const GameDownloadProgress& entry);
// The raw names of the types that failed, in declaration order, joined by ", "; empty when none.
QString failedMediaNames(const GameDownloadProgress& entry);

// Only a game the service did not identify offers a search by hand and its hint.
bool offersManualSearch(const GameDownloadProgress& entry);
extern const QString manualSearchHint;

} // namespace ScrapeProgressRules
