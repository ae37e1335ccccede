/*
 * Supplies the game statistics screen with its titles, formatted values and ranking. A mode change
 * is stored here and then handed to the ranking model, which sorts by it, while statValue()
 * formats by the same mode. Texts go through the localization together with a built-in English
 * one, and a language change is announced so that they are read again.
 */
#include "ui/stats/GameStatsState.h"

#include "core/LocalizationManager.h"
#include "core/SetAndEmit.h"
#include "ui/BuiltInText.h"
#include "ui/stats/PlayStats.h"

#include <QHash>

namespace {

// The table is built once, at the first call. An unknown key comes back as itself, so a text
// missing here shows up as its key and not as a blank.
QString builtInText(const QString& key)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("game_stats_title"), QStringLiteral("Game Stats")},
        {QStringLiteral("reset_game_stats"), QStringLiteral("Reset Stats")},
        {QStringLiteral("stats_launch_count_format"), QStringLiteral("%d launches")},
        {QStringLiteral("stats_most_played"), QStringLiteral("Most Played")},
        {QStringLiteral("stats_most_time"), QStringLiteral("Most Time Played")},
        {QStringLiteral("stats_no_data"), QStringLiteral("No games played yet")},
        {QStringLiteral("stats_unit_hours"), QStringLiteral("%d h")},
        {QStringLiteral("stats_unit_minutes"), QStringLiteral("%d min")},
    };
    return texts.value(key, key);
}

} // namespace

GameStatsState::GameStatsState(GameLibraryManager& library, LocalizationManager& localization,
                               QObject* parent)
    : QObject(parent), m_library(library), m_localization(localization), m_ranking(library)
{
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &GameStatsState::textsChanged);
}

void GameStatsState::setSortMode(SortMode mode)
{
    // The mode is stored before the ranking follows, so its rows read their values in it.
    if (SetAndEmit::assign(m_sortMode, mode, this, &GameStatsState::sortModeChanged, mode))
        m_ranking.setSortMode(mode);
}

QString GameStatsState::title(SortMode mode) const
{
    return text(mode == SortMode::mostPlayed ? QStringLiteral("stats_most_played")
                                             : QStringLiteral("stats_most_time"));
}

QString GameStatsState::statValue(const Game& game) const
{
    if (sortMode() == SortMode::mostPlayed) {
        const QString key = QStringLiteral("stats_launch_count_format");
        const qint64 launches = game.openCount.value_or(0);
        // The localized key depends on the count, but the built-in text is looked up by the base
        // key, the only launch format in the table.
        return BuiltInText::format(m_localization, m_localization.countKey(key, launches), builtInText(key),
                                   {launches});
    }
    const qint64 seconds = game.totalPlayTimeSeconds.value_or(0);
    // An absent or zero play time gives a dash, whereas an absent launch count is formatted as 0.
    if (seconds <= 0)
        return QStringLiteral("\u2014");
    return PlayStats::playTime(seconds, text(QStringLiteral("stats_unit_hours")),
                               text(QStringLiteral("stats_unit_minutes")));
}

QString GameStatsState::text(const QString& key) const
{
    return BuiltInText::text(m_localization, key, builtInText(key));
}
