/*
 * Carries a game's editable values into form texts and back. Loading turns each value into text,
 * and applying compares the form with the one first loaded, so that only changed fields are parsed
 * and written into a copy of the current game. The text helpers decide for each field whether
 * blank or unreadable input clears the value or leaves it alone.
 */
#include "ui/detail/GameEditForm.h"

#include "library/GameMergeRules.h"
#include "ui/detail/DecimalInteger.h"
#include "ui/detail/RatingScale.h"

namespace {

using Field = GameEditForm::Field;

// The trimmed text, none when that is empty.
std::optional<QString> trimmedOrAbsent(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Gives a pointer into the game passed in, so it is valid only as long as that game; fields not
// stored as optional text give null.
std::optional<QString>* optionalText(Game& game, Field field)
{
    switch (field) {
    case Field::development:
        return &game.sviluppo;
    case Field::gameModes:
        return &game.modalita;
    case Field::genre:
        return &game.genere;
    case Field::origin:
        return &game.origine;
    case Field::publisher:
        return &game.pubblicazione;
    case Field::releaseDate:
        return &game.dataPubblicazione;
    default:
        return nullptr;
    }
}

void apply(Game& game, Field field, const QString& text)
{
    switch (field) {
    case Field::originalTitle:
        game.titoloOriginale = trimmedOrAbsent(text);
        return;
    // Text that is blank or not a number leaves the stored year as it was.
    case Field::year:
        if (const std::optional<qint64> year = DecimalInteger::read(text))
            game.anno = *year;
        return;
    // Stored exactly as typed.
    case Field::developer:
        game.sviluppatore = text;
        return;
    case Field::system:
        game.system = text;
        return;
    case Field::core:
        game.core = text;
        return;
    case Field::pressScore:
        // Blank text clears the score, while text that is not a number keeps the stored one.
        if (text.trimmed().isEmpty())
            game.famitsuScore.reset();
        else if (const std::optional<qint64> typed = DecimalInteger::read(text))
            game.famitsuScore = RatingScale::pressScoreOfTyped(*typed);
        return;
    // Only the six optional texts get here, as the cases above return for the other fields; a new
    // field must be handled in one of the two switches, or a null pointer is dereferenced.
    default:
        *optionalText(game, field) = trimmedOrAbsent(text);
        return;
    }
}

} // namespace

GameEditForm GameEditForm::load(const Game& game)
{
    GameEditForm form;
    const bool hasOriginal = game.titoloOriginale && !game.titoloOriginale->trimmed().isEmpty();
    form.text(Field::originalTitle) = hasOriginal ? *game.titoloOriginale : game.titolo;
    form.text(Field::year) = QString::number(game.anno);
    form.text(Field::developer) = game.sviluppatore;
    form.text(Field::system) = game.system;
    form.text(Field::core) = game.core;
    // optionalText() needs a game it may change, so the texts are read from a copy.
    Game copy = game;
    for (Field field : {Field::development, Field::gameModes, Field::genre, Field::origin, Field::publisher,
                        Field::releaseDate})
        form.text(field) = optionalText(copy, field)->value_or(QString());
    form.text(Field::pressScore) =
        game.famitsuScore ? QString::number(RatingScale::pressOutOfTwenty(*game.famitsuScore)) : QString();
    form.rating = RatingScale::starsOf(game.famitsuScore, game.voto);
    return form;
}

std::optional<double> GameEditForm::typedPressStars() const
{
    const std::optional<qint64> typed = DecimalInteger::read(text(Field::pressScore));
    return typed ? std::optional<double>(RatingScale::starsOfTypedPress(*typed)) : std::nullopt;
}

Game GameEditForm::appliedTo(const Game& current, const GameEditForm& loaded) const
{
    Game edited = current;
    // Compared with the loaded form, not with the game: a title shown in place of a missing
    // original title is not stored as one unless the user changes it.
    for (int i = 0; i < fieldCount; ++i)
        if (texts[size_t(i)] != loaded.texts[size_t(i)])
            apply(edited, Field(i), texts[size_t(i)]);
    if (rating != loaded.rating)
        edited.voto = RatingScale::votoOfStars(rating);
    if (editableMetadataDiffers(edited, current))
        edited.userEdited = true;
    return edited;
}
