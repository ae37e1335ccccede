/*
 * Turns one game record of the service into the fields of a GameInfoUpdate. extractGameInfo drives
 * the work: it hands each part of the record to a helper that picks a language, a date, a region
 * or a count and answers nullopt when it finds none. The year is read from the release date
 * already chosen, while the origin goes through the dates again by a rule of its own, so the two
 * can stem from different entries. Nothing but constant tables is shared, so the helpers can be
 * called in any order.
 */
#include "scraper/ScreenScraperMetadata.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <limits>

namespace ScreenScraperMetadata {
namespace {

// Release-date regions in order of preference.
constexpr std::array<const char16_t*, 4> dateRegions{u"wor", u"us", u"eu", u"jp"};

struct RegionName {
    const char16_t* code;
    const char16_t* name; // nullptr: the code names no country
};

// regionDisplayName looks codes up in lower case, so they have to be written in lower case here.
// The array size must follow the number of rows: too many rows do not compile, too few leave
// trailing rows with null pointers.
constexpr std::array<RegionName, 19> regionNames{{
    {u"jp", u"Japan"},          {u"us", u"USA"},
    {u"eu", u"Europe"},         {u"wor", u"World"},
    {u"fr", u"France"},         {u"de", u"Germany"},
    {u"es", u"Spain"},          {u"sp", u"Spain"},
    {u"it", u"Italy"},          {u"uk", u"United Kingdom"},
    {u"gb", u"United Kingdom"}, {u"kr", u"Korea"},
    {u"cn", u"China"},          {u"ch", u"China"},
    {u"asi", u"Asia"},          {u"au", u"Australia"},
    {u"br", u"Brazil"},         {u"ca", u"Canada"},
    {u"ss", nullptr},
}};

const QString playersType = QStringLiteral("joueurs");
const QString scoreSource = QStringLiteral("ScreenScraper");
constexpr int maxPressScore = 20;

// A decimal integer with an optional sign and nothing else.
std::optional<qint64> decimalInteger(const QString& text)
{
    // toLongLong fails both for text that is no number and for a number that is too long. Checking
    // the form first leaves overflow as the meaning of a failure below.
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) // too long for 64 bits: only its sign matters to a clamp
        return text.startsWith(u'-') ? std::numeric_limits<qint64>::min()
                                     : std::numeric_limits<qint64>::max();
    return value;
}

// The result points into the optional passed in, so it is valid only while that optional lives
// unchanged. Absent and empty text both give null.
const QString* nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? &*text : nullptr;
}

} // namespace

std::optional<QString> getLocalizedText(const std::optional<QList<SSLocalizedText>>& texts,
                                        const QString& preferredLanguage)
{
    if (!texts || texts->isEmpty())
        return std::nullopt;
    // With "de" preferred and entries in "fr" and "en", the first round finds nothing and the
    // second returns the English text. An entry that matches but carries no text does not end the
    // search; the next language is tried.
    for (const QString& language : {preferredLanguage, QStringLiteral("en")}) {
        const auto entry = std::find_if(texts->cbegin(), texts->cend(),
                                        [&](const SSLocalizedText& text) { return text.langue == language; });
        if (entry != texts->cend() && entry->text)
            return entry->text;
    }
    return texts->first().text;
}

std::optional<QString> getLocalizedDescription(const SSGame& game, const QString& preferredLanguage)
{
    return getLocalizedText(game.synopsis, preferredLanguage);
}

std::optional<QString> genreDisplayText(const std::optional<QList<SSGenre>>& genres,
                                        const QString& preferredLanguage)
{
    if (!genres || genres->isEmpty())
        return std::nullopt;
    // All parent ids are collected before any genre is left out, because a parent may stand before
    // or after its child in the list.
    QSet<QString> parents;
    for (const SSGenre& genre : *genres) {
        if (genre.parentid)
            parents.insert(*genre.parentid);
    }
    // A genre whose own id is "0" would otherwise vanish as soon as another entry gives "0" as its
    // parent. For ids 10 (parent 0) and 12 (parent 10) the set shrinks to {10}, and only the name
    // of 12 is shown.
    parents.remove(QStringLiteral("0"));
    parents.remove(QString());
    QStringList names;
    for (const SSGenre& genre : *genres) {
        // A genre without an id cannot be matched to a parent and stays in.
        if (genre.id && parents.contains(*genre.id))
            continue;
        if (const auto name = getLocalizedText(genre.noms, preferredLanguage))
            names.append(*name);
    }
    if (names.isEmpty())
        return std::nullopt;
    return names.join(QStringLiteral(", "));
}

std::optional<QString> selectReleaseDate(const std::optional<QList<SSDate>>& dates)
{
    if (!dates)
        return std::nullopt;
    struct Candidate {
        QString region;
        QString text;
    };
    QList<Candidate> candidates;
    for (const SSDate& date : *dates) {
        // Blank dates are dropped before regions are compared, so a preferred region with an empty
        // date does not hide a filled one.
        const QString text = date.text.value_or(QString()).trimmed();
        if (!text.isEmpty())
            candidates.append({date.region.value_or(QString()).toLower(), text});
    }
    if (candidates.isEmpty())
        return std::nullopt;
    // The region order outranks both the list order and the date: with "jp" 1990-11-21 and "us"
    // 1991-08-23 the American date is returned. Within one region the first entry wins.
    for (const char16_t* region : dateRegions) {
        for (const Candidate& candidate : candidates) {
            if (candidate.region == QStringView(region))
                return candidate.text;
        }
    }
    // This compares text, which matches the order in time for dates written year first with equal
    // digits. The list is not empty here, so the iterator can be read.
    const auto smallest =
        std::min_element(candidates.cbegin(), candidates.cend(),
                         [](const Candidate& a, const Candidate& b) { return a.text < b.text; });
    return smallest->text;
}

std::optional<int> extractYear(const QString& date)
{
    // "1991-08-23" yields the piece "1991" and so 1991. Empty pieces are skipped, so a leading "-"
    // is not taken for a sign.
    const QStringList pieces = date.split(u'-', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const auto year = decimalInteger(pieces.first());
    // A number too long for 64 bits arrives as the smallest or largest qint64 and is turned away
    // here, before the narrowing cast.
    if (!year || *year < std::numeric_limits<int>::min() || *year > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*year);
}

std::optional<QString> normalizedPlayerCount(const std::optional<QString>& count)
{
    if (!count)
        return std::nullopt;
    const QString trimmed = count->trimmed();
    if (trimmed.isEmpty() || trimmed == u"0")
        return std::nullopt;
    return trimmed;
}

std::optional<QString> regionDisplayName(const QString& code)
{
    const QString lower = code.toLower();
    for (const RegionName& region : regionNames) {
        // A row without a name ends the search with nothing, so "ss" does not reach the upper-case
        // fallback that turns an unlisted "nz" into "NZ".
        if (lower == QStringView(region.code))
            return region.name ? std::optional<QString>(QString::fromUtf16(region.name)) : std::nullopt;
    }
    return code.toUpper();
}

std::optional<QString> extractOrigin(const SSGame& game)
{
    if (!game.dates)
        return std::nullopt;
    // Unlike selectReleaseDate this ignores the region preference: with "jp" 1990-11-21 and "us"
    // 1991-08-23 the origin is Japan although the release date is the American one. Of equal dates
    // the first stays. The pointer refers into `game`, which outlives the loop.
    const SSDate* earliest = nullptr;
    for (const SSDate& date : *game.dates) {
        if (!nonEmpty(date.region) || !nonEmpty(date.text))
            continue;
        if (!earliest || *date.text < *earliest->text)
            earliest = &date;
    }
    if (!earliest)
        return std::nullopt;
    return regionDisplayName(*earliest->region);
}

GameInfoUpdate extractGameInfo(const SSGame& game, const QString& preferredLanguage)
{
    GameInfoUpdate info;
    info.title = getLocalizedText(game.noms, preferredLanguage);
    info.description = getLocalizedDescription(game, preferredLanguage);
    if (game.developpeur)
        info.developer = game.developpeur->text;
    if (game.editeur)
        info.publisher = game.editeur->text;
    info.genre = genreDisplayText(game.genres, preferredLanguage);
    info.releaseDate = selectReleaseDate(game.dates);
    if (info.releaseDate)
        info.year = extractYear(*info.releaseDate);
    info.players = normalizedPlayerCount(game.joueurs ? game.joueurs->text : std::nullopt);
    // The classification is asked only when the game's own count gave nothing, which includes a
    // count of "0".
    if (!info.players && game.classifications) {
        const auto entry = std::find_if(
            game.classifications->cbegin(), game.classifications->cend(),
            [](const SSClassification& classification) { return classification.type == playersType; });
        if (entry != game.classifications->cend())
            info.players = normalizedPlayerCount(entry->text);
    }
    info.origin = extractOrigin(game);
    if (game.note && nonEmpty(game.note->text)) {
        // Only whole numbers count: "25" is stored as 20 and "-3" as 0, while "15.5" leaves both
        // the score and its source absent.
        if (const auto score = decimalInteger(*game.note->text)) {
            info.pressScore = int(std::clamp<qint64>(*score, 0, maxPressScore));
            info.pressScoreSource = scoreSource;
        }
    }
    return info;
}

} // namespace ScreenScraperMetadata
