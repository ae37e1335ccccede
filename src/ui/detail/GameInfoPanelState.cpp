/*
 * Drives the view and edit modes of one game's detail panel, reading the game afresh for each
 * action. An edit runs from startEditing(), which fills two equal forms, through setFormText() and
 * setFormRating(), which touch just one of them, to save(), which uses the difference between the
 * two. Saving and toggling emit no gameChanged of their own: it comes from the library's
 * gameChanges signal by way of libraryChanged(). Row and field labels go from an enum value to a
 * key and then through text(), with the English table here as the fallback.
 */
#include "ui/detail/GameInfoPanelState.h"

#include "core/LocalizationManager.h"
#include "core/SetAndEmit.h"
#include "library/GameLibraryManager.h"
#include "library/GameMergeRules.h"
#include "ui/BuiltInText.h"
#include "ui/detail/RatingScale.h"

#include <QHash>
#include <QLocale>

namespace {

using Field = GameEditForm::Field;
using InfoRow = GameInfoPanelState::InfoRow;

const QString dash = QStringLiteral("\u2014");

// Just an absent value becomes the dash; a text that is present but empty stays empty.
QString orDash(const std::optional<QString>& text)
{
    return text.value_or(dash);
}

QString builtInText(const QString& key)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("completed"), QStringLiteral("Completed")},
        {QStringLiteral("core"), QStringLiteral("Core")},
        {QStringLiteral("developer"), QStringLiteral("Developer")},
        {QStringLiteral("development"), QStringLiteral("Development")},
        {QStringLiteral("edit"), QStringLiteral("Edit")},
        {QStringLiteral("game_modes"), QStringLiteral("Modes")},
        {QStringLiteral("game_not_found"), QStringLiteral("Game not found")},
        {QStringLiteral("genre"), QStringLiteral("Genre")},
        {QStringLiteral("information"), QStringLiteral("Information")},
        {QStringLiteral("origin"), QStringLiteral("Origin")},
        {QStringLiteral("original_title"), QStringLiteral("Original Title")},
        {QStringLiteral("press_score"), QStringLiteral("Press Score")},
        {QStringLiteral("publisher"), QStringLiteral("Publisher")},
        {QStringLiteral("rating"), QStringLiteral("Rating")},
        {QStringLiteral("release_date"), QStringLiteral("Release Date")},
        {QStringLiteral("save"), QStringLiteral("Save")},
        {QStringLiteral("system"), QStringLiteral("System")},
        {QStringLiteral("year"), QStringLiteral("Year")},
    };
    // A key outside the table comes back as itself, so a forgotten entry shows as its raw key and
    // not as a blank label.
    return texts.value(key, key);
}

// The switch has no default, so a compiler that checks enum switches can point out a new row
// without a key. The empty string after it is for values outside the enum.
QString infoKey(InfoRow row)
{
    switch (row) {
    case InfoRow::originalTitle:
        return QStringLiteral("original_title");
    case InfoRow::year:
        return QStringLiteral("year");
    case InfoRow::developer:
        return QStringLiteral("developer");
    case InfoRow::system:
        return QStringLiteral("system");
    case InfoRow::gameModes:
        return QStringLiteral("game_modes");
    case InfoRow::genre:
        return QStringLiteral("genre");
    case InfoRow::origin:
        return QStringLiteral("origin");
    case InfoRow::releaseDate:
        return QStringLiteral("release_date");
    case InfoRow::rating:
        return QStringLiteral("rating");
    case InfoRow::pressScore:
        return QStringLiteral("press_score");
    }
    return {};
}

// Core, development and publisher have a field here but no view row. Rating is the other way
// round: the form keeps it as a member of its own, set by setFormRating().
QString fieldKey(Field field)
{
    switch (field) {
    case Field::originalTitle:
        return QStringLiteral("original_title");
    case Field::year:
        return QStringLiteral("year");
    case Field::developer:
        return QStringLiteral("developer");
    case Field::system:
        return QStringLiteral("system");
    case Field::core:
        return QStringLiteral("core");
    case Field::development:
        return QStringLiteral("development");
    case Field::gameModes:
        return QStringLiteral("game_modes");
    case Field::genre:
        return QStringLiteral("genre");
    case Field::origin:
        return QStringLiteral("origin");
    case Field::publisher:
        return QStringLiteral("publisher");
    case Field::releaseDate:
        return QStringLiteral("release_date");
    case Field::pressScore:
        return QStringLiteral("press_score");
    }
    return {};
}

// The fields a save can write.
bool savedFieldsDiffer(const Game& edited, const Game& current)
{
    // System and core are compared separately, so changing just one of them is still enough for
    // save() to write.
    return editableMetadataDiffers(edited, current) || edited.system != current.system ||
           edited.core != current.core;
}

} // namespace

GameInfoPanelState::GameInfoPanelState(GameLibraryManager& library, LocalizationManager& localization,
                                       GameReader reader, QObject* parent)
    : QObject(parent), m_library(library), m_localization(localization), m_read(std::move(reader))
{
    // Without a reader the library's own lookup is used. The lambda holds the library by
    // reference, as m_library does, so the library has to outlive this object.
    if (!m_read)
        m_read = [&library](const QUuid& id) { return library.game(id); };
    connect(&m_library, &GameLibraryManager::gameChanges, this, &GameInfoPanelState::libraryChanged);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &GameInfoPanelState::textsChanged);
}

void GameInfoPanelState::setGameId(const QUuid& id)
{
    // The signals are sent by hand, not by assign(), because edit mode has to end between storing
    // the id and announcing it. Listeners to gameIdChanged therefore find isEditing() already
    // false.
    if (!SetAndEmit::assign(m_gameId, id))
        return;
    // Unsaved edits belong to the game they were typed for.
    setEditing(false);
    // The library itself has not changed here, but another id means another game to read, so
    // gameChanged goes out as well.
    emit gameIdChanged(m_gameId);
    emit gameChanged();
}

std::optional<Game> GameInfoPanelState::currentGame() const
{
    // A null id means that no game is chosen, and the reader is not asked.
    if (m_gameId.isNull())
        return std::nullopt;
    return m_read(m_gameId);
}

void GameInfoPanelState::libraryChanged(const GameListChange& change)
{
    // Reordering alone leaves the game as it was.
    if (change.changed.contains(m_gameId) || change.added.contains(m_gameId) ||
        change.removed.contains(m_gameId))
        emit gameChanged();
}

void GameInfoPanelState::setEditing(bool editing)
{
    SetAndEmit::assign(m_isEditing, editing, this, &GameInfoPanelState::editingChanged, editing);
}

void GameInfoPanelState::startEditing()
{
    // A call during an edit is ignored, since loading again would throw away what the user has
    // typed.
    const std::optional<Game> game = currentGame();
    if (!game || m_isEditing)
        return;
    // Loaded afresh each time, so the form never holds older data than the library.
    m_loaded = GameEditForm::load(*game);
    // From here on m_form takes the user's changes while m_loaded stays as it was, the baseline
    // for save(). formChanged goes out before editingChanged, so the fields can be filled before
    // the form is shown.
    m_form = m_loaded;
    emit formChanged();
    setEditing(true);
}

void GameInfoPanelState::save()
{
    if (!m_isEditing)
        return;
    // The edits go onto the game as it is now, not as it was when the form was loaded: if the user
    // changed the genre and the year changed in the library meanwhile, the new year stays. If the
    // game has gone, the edits are dropped and edit mode still ends.
    if (const std::optional<Game> current = currentGame()) {
        const Game edited = m_form.appliedTo(*current, m_loaded);
        if (savedFieldsDiffer(edited, *current))
            m_library.edit(edited);
    }
    setEditing(false);
}

void GameInfoPanelState::setFormText(GameEditForm::Field field, const QString& text)
{
    // An unchanged text emits nothing, so a field that writes back the text it was just given
    // starts no loop.
    SetAndEmit::assign(m_form.text(field), text, this, &GameInfoPanelState::formChanged);
}

void GameInfoPanelState::setFormRating(double stars)
{
    SetAndEmit::assign(m_form.rating, stars, this, &GameInfoPanelState::formChanged);
}

void GameInfoPanelState::toggleFavorite()
{
    // An unset flag counts as false, so the first toggle sets it to true.
    if (const std::optional<Game> game = currentGame())
        m_library.setFavorite(!game->favorite.value_or(false), game->id);
}

void GameInfoPanelState::toggleCompleted()
{
    if (const std::optional<Game> game = currentGame())
        m_library.setCompleted(!game->completato.value_or(false), game->id);
}

QString GameInfoPanelState::infoLabel(InfoRow row) const
{
    return text(infoKey(row));
}

QString GameInfoPanelState::infoValue(const Game& game, InfoRow row)
{
    switch (row) {
    case InfoRow::originalTitle:
        return game.titoloOriginale.value_or(game.titolo);
    case InfoRow::year:
        // QString::number() ignores the locale, so 1994 stays "1994" with no group separator.
        return QString::number(game.anno);
    case InfoRow::developer:
        return game.sviluppatore;
    case InfoRow::system:
        return game.system;
    case InfoRow::gameModes:
        return orDash(game.modalita);
    case InfoRow::genre:
        return orDash(game.genere);
    case InfoRow::origin:
        return orDash(game.origine);
    case InfoRow::releaseDate:
        return orDash(game.dataPubblicazione);
    case InfoRow::rating:
        // The stars come from the press score and the game's own vote together. A whole number of
        // stars prints without decimals.
        return QString::number(RatingScale::starsOf(game.famitsuScore, game.voto));
    case InfoRow::pressScore:
        // A score that converts to 17 reads "17/20"; without a score the row shows the dash.
        return game.famitsuScore ? QString::number(RatingScale::pressOutOfTwenty(*game.famitsuScore)) +
                                       QStringLiteral("/20")
                                 : dash;
    }
    return {};
}

QString GameInfoPanelState::fieldLabel(GameEditForm::Field field) const
{
    return text(fieldKey(field));
}

QString GameInfoPanelState::text(const QString& key) const
{
    return BuiltInText::text(m_localization, key, builtInText(key));
}

// The locale comes from the language chosen in the application, so dates match the texts around
// them even when the system uses another language.
QString GameInfoPanelState::formatDate(const QDateTime& date) const
{
    // Qt has no medium style: the short one stands in.
    return QLocale(Language::rawValue(m_localization.currentLanguage())).toString(date, QLocale::ShortFormat);
}
