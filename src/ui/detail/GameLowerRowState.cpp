/*
 * Turns the panel's current game into display strings, badges and a note, and holds the draft
 * while that note is edited. The game itself is not kept here: the card, badges and note are read
 * from the panel state at each call, so a view must read them again after `changed`. A draft is
 * loaded by startEditingNote, follows the typing through setEditedNote, and ends in saveNote,
 * which hands it to the library, or in cancelNote, which does not touch the library. A change of
 * the panel's game id closes the editor and empties the draft.
 */
#include "ui/detail/GameLowerRowState.h"

#include "core/LocalizationManager.h"
#include "core/SetAndEmit.h"
#include "library/GameLibraryManager.h"
#include "ui/BuiltInText.h"
#include "ui/detail/GameInfoPanelState.h"
#include "ui/stats/PlayStats.h"

#include <QHash>

namespace {

const QString dash = QStringLiteral("\u2014");

QString builtInText(const QString& key)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("actions"), QStringLiteral("Actions")},
        {QStringLiteral("avg_session_duration"), QStringLiteral("Average session")},
        {QStringLiteral("badge"), QStringLiteral("Badge")},
        {QStringLiteral("days_since_last_open"), QStringLiteral("Days since last open")},
        {QStringLiteral("edit"), QStringLiteral("Modifica")},
        {QStringLiteral("last_opened"), QStringLiteral("Last opened")},
        {QStringLiteral("note"), QStringLiteral("Note")},
        {QStringLiteral("note_placeholder"), QStringLiteral("No note yet")},
        {QStringLiteral("open_count"), QStringLiteral("Open count")},
        {QStringLiteral("reset_game_stats"), QStringLiteral("Reset Stats")},
        {QStringLiteral("reset_game_stats_nothing_to_reset"), QStringLiteral("No stats to reset yet")},
        {QStringLiteral("save"), QStringLiteral("Salva")},
        {QStringLiteral("cancel"), QStringLiteral("Annulla")},
        {QStringLiteral("statistics"), QStringLiteral("Statistics")},
        {QStringLiteral("today"), QStringLiteral("Today")},
        {QStringLiteral("total_play_time"), QStringLiteral("Total play time")},
    };
    // A key without an entry comes back as itself, so a label shows the key rather than nothing.
    return texts.value(key, key);
}

} // namespace

GameLowerRowState::GameLowerRowState(GameLibraryManager& library, LocalizationManager& localization,
                                     GameInfoPanelState& panel, Clock now, QObject* parent)
    : QObject(parent), m_library(library), m_localization(localization), m_panel(panel), m_now(std::move(now))
{
    // Calling an empty std::function throws, so the default clock must be in place before card()
    // runs.
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTime(); };
    connect(&m_panel, &GameInfoPanelState::gameIdChanged, this, [this] {
        // Typed text belongs to the game it was typed for.
        setEditingNote(false);
        // Emptied after the editing flag has dropped, so the blank text does not pass for a draft
        // in progress.
        setEditedNote(QString());
    });
    connect(&m_panel, &GameInfoPanelState::gameChanged, this, &GameLowerRowState::changed);
    connect(&m_panel, &GameInfoPanelState::textsChanged, this, &GameLowerRowState::textsChanged);
}

const QUuid& GameLowerRowState::gameId() const
{
    return m_panel.gameId();
}

// Works from its arguments alone, which makes the result repeatable for a fixed `now`. An absent
// count or play time is taken as 0.
GameLowerRowState::Card GameLowerRowState::cardOf(const Game& game, const QDateTime& now,
                                                  const std::function<QString(const QDateTime&)>& formatDate,
                                                  const QString& today)
{
    const qint64 count = game.openCount.value_or(0);
    const qint64 total = game.totalPlayTimeSeconds.value_or(0);
    const qint64 average = PlayStats::averageSession(count, total);
    Card card;
    card.lastOpened = game.lastOpened ? formatDate(*game.lastOpened) : dash;
    // A day count of 0 becomes the `today` text and other counts are printed as plain numbers, so
    // 1 gives "1". A game without an opening date gets a dash here as well as for the date.
    if (!game.lastOpened)
        card.daysSinceLastOpen = dash;
    else if (const qint64 days = PlayStats::daysSince(*game.lastOpened, now); days == 0)
        card.daysSinceLastOpen = today;
    else
        card.daysSinceLastOpen = QString::number(days);
    card.openCount = QString::number(count);
    card.totalPlayTime = PlayStats::formatDuration(total);
    // An average below 1 shows as a dash instead of an empty-looking duration.
    card.averageSession = average >= 1 ? PlayStats::formatDuration(average) : dash;
    // Either value is enough: 3 openings with 0 seconds of play can still be reset.
    card.canReset = count > 0 || total > 0;
    return card;
}

GameLowerRowState::Card GameLowerRowState::card() const
{
    const std::optional<Game> game = m_panel.currentGame();
    // Without a shown game a default Game goes through the same path, so the card keeps its form.
    return cardOf(
        game.value_or(Game{}), m_now(), [this](const QDateTime& date) { return m_panel.formatDate(date); },
        text(QStringLiteral("today")));
}

QList<GameBadges::Badge> GameLowerRowState::badges() const
{
    const std::optional<Game> game = m_panel.currentGame();
    return game ? GameBadges::badgesOf(*game) : QList<GameBadges::Badge>();
}

// None stands both for no shown game and for a game without a note; callers can't tell the two
// apart here.
std::optional<QString> GameLowerRowState::shownNote() const
{
    const std::optional<Game> game = m_panel.currentGame();
    return game ? game->note : std::nullopt;
}

void GameLowerRowState::setEditedNote(const QString& text)
{
    SetAndEmit::assign(m_editedNote, text, this, &GameLowerRowState::editedNoteChanged, text);
}

void GameLowerRowState::setEditingNote(bool editing)
{
    SetAndEmit::assign(m_isEditingNote, editing, this, &GameLowerRowState::noteEditingChanged, editing);
}

void GameLowerRowState::startEditingNote()
{
    if (!m_panel.currentGame())
        return;
    // The draft is filled before the flag is raised, so a view that reacts to noteEditingChanged
    // already finds the stored note in it.
    setEditedNote(shownNote().value_or(QString()));
    setEditingNote(true);
}

void GameLowerRowState::saveNote()
{
    // A cancelled draft stays in m_editedNote, so without this check a stray save would write text
    // the user had given up.
    if (!m_isEditingNote)
        return;
    // The current id is the right target because a change of game would have closed the editor.
    m_library.updateNote(gameId(), m_editedNote);
    setEditingNote(false);
}

void GameLowerRowState::cancelNote()
{
    setEditingNote(false);
}

QString GameLowerRowState::text(const QString& key) const
{
    return BuiltInText::text(m_localization, key, builtInText(key));
}
