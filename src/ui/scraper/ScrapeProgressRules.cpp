/*
 * Turns a run's totals and a game's entry into the texts, symbols and colours to show. The
 * functions keep no state and work from their argument alone, so a caller can ask again after each
 * change. Percentages go through ProgressPercent, while the choice of the good-rate icon uses the
 * plain ratio. The switches over enums have no default branch, which lets a compiler warn when a
 * new value lacks a case.
 */
#include "ui/scraper/ScrapeProgressRules.h"

#include "ui/ProgressPercent.h"

namespace ScrapeProgressRules {

// The extern declaration in the header gives this constant external linkage. It is built during
// static initialization, so another file's static initializer must not rely on it.
const QString manualSearchHint =
    QStringLiteral("No automatic match. The ROM filename may not match the ScreenScraper title — try "
                   "renaming it, or search manually below.");

QColor colour(Tint tint)
{
    switch (tint) {
    case Tint::green:
        return QColor(0x34, 0xc7, 0x59);
    case Tint::red:
        return QColor(0xff, 0x3b, 0x30);
    case Tint::orange:
        return QColor(0xff, 0x95, 0x00);
    case Tint::blue:
        return QColor(0x00, 0x7a, 0xff);
    case Tint::purple:
        return QColor(0xaf, 0x52, 0xde);
    case Tint::pink:
        return QColor(0xff, 0x2d, 0x55);
    case Tint::indigo:
        return QColor(0x58, 0x56, 0xd6);
    case Tint::brown:
        return QColor(0xa2, 0x84, 0x5e);
    case Tint::grey:
        return QColor(0x8e, 0x8e, 0x93);
    // Secondary leaves the switch and shares the fallback below, which has the same value as grey.
    case Tint::secondary:
        break;
    }
    return QColor(0x8e, 0x8e, 0x93);
}

QString percentText(const OverallProgress& progress)
{
    return ProgressPercent::text(progress.currentProgress);
}

bool showsSuccessRate(const OverallProgress& progress)
{
    // The progress fraction decides here, not the game counts.
    return progress.currentProgress >= 1.0;
}

int successRate(const OverallProgress& progress)
{
    // Guards the division: a run without games has a rate of 0.
    if (progress.totalGames <= 0)
        return 0;
    return ProgressPercent::whole(double(progress.completedGames) / double(progress.totalGames));
}

QString successRateText(const OverallProgress& progress)
{
    return QStringLiteral("Success Rate: ") + QString::number(successRate(progress)) + QLatin1Char('%');
}

bool successRateIsGood(const OverallProgress& progress)
{
    // The ratio is compared before it becomes a whole percentage: 9 of 10 is good, while 179 of
    // 200 is 0.895 and is not, whatever the text next to it says. No games count as not good.
    return progress.totalGames > 0 && double(progress.completedGames) / double(progress.totalGames) >= 0.9;
}

StatusIcon statusIcon(const DownloadStatus& status)
{
    using Kind = DownloadStatus::Kind;
    switch (status.kind()) {
    case Kind::downloading:
    case Kind::searching:
        // A spinner needs no symbol, so both active states leave it empty.
        return {true, {}, Tint::secondary};
    case Kind::failed:
        return {false, QStringLiteral("xmark.circle.fill"), Tint::red};
    case Kind::pending:
        return {false, QStringLiteral("circle"), Tint::secondary};
    case Kind::completed:
        return {false, QStringLiteral("checkmark.circle.fill"), Tint::green};
    case Kind::cancelled:
        return {false, QStringLiteral("exclamationmark.circle.fill"), Tint::orange};
    }
    return {};
}

QString statusText(const DownloadStatus& status)
{
    using Kind = DownloadStatus::Kind;
    switch (status.kind()) {
    case Kind::downloading:
        // The current media type is optional; without one the text is "Downloading ...".
        return QStringLiteral("Downloading ") +
               (status.current() ? SSMediaTypes::rawValue(*status.current()) : QString()) +
               QStringLiteral("...");
    case Kind::failed:
        return QStringLiteral("Failed: ") + status.failureText();
    case Kind::pending:
        return QStringLiteral("Pending...");
    case Kind::searching:
        return QStringLiteral("Searching on ScreenScraper...");
    case Kind::completed:
        return QStringLiteral("Completed");
    case Kind::cancelled:
        return QStringLiteral("Cancelled");
    }
    return {};
}

MediaIcon mediaIcon(SSMediaType type)
{
    switch (type) {
    case SSMediaType::boxFront:
    // Both box types share one icon, so an entry with both downloaded shows it twice in
    // mediaIcons.
    case SSMediaType::box3D:
        return {QStringLiteral("photo.fill"), Tint::blue};
    case SSMediaType::wheel:
        return {QStringLiteral("photo.badge.checkmark"), Tint::purple};
    case SSMediaType::video:
        return {QStringLiteral("video.fill"), Tint::red};
    case SSMediaType::screenshot:
        return {QStringLiteral("camera.fill"), Tint::green};
    case SSMediaType::titleScreen:
        return {QStringLiteral("textformat.size"), Tint::orange};
    case SSMediaType::fanart:
        return {QStringLiteral("photo.artframe"), Tint::pink};
    case SSMediaType::marquee:
        return {QStringLiteral("rectangle.portrait.fill"), Tint::indigo};
    case SSMediaType::cartridge:
        return {QStringLiteral("memorychip.fill"), Tint::brown};
    case SSMediaType::manual:
        return {QStringLiteral("book.fill"), Tint::grey};
    }
    return {};
}

QList<MediaIcon> mediaIcons(const GameDownloadProgress& entry)
{
    QList<MediaIcon> icons;
    for (SSMediaType type : entry.mediaDownloaded)
        icons.append(mediaIcon(type));
    return icons;
}

QString failedMediaNames(const GameDownloadProgress& entry)
{
    QStringList names;
    // Walking all types and testing for membership, rather than walking the failed ones, gives the
    // names a fixed order however the failures came in.
    for (SSMediaType type : SSMediaTypes::allCases())
        if (entry.mediaFailed.contains(type))
            names.append(SSMediaTypes::rawValue(type));
    return names.join(QStringLiteral(", "));
}

bool offersManualSearch(const GameDownloadProgress& entry)
{
    // Other failures still show their text through statusText but get no search.
    return entry.status.isGameNotFound();
}

} // namespace ScrapeProgressRules
