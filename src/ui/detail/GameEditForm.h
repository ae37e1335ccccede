#pragma once

#include "core/Game.h"

#include <QString>

#include <array>
#include <optional>

// The detail panel's edit form: the texts of its fields and the stars of its rating editor, as
// loaded from a game, and the rules that write them back.
struct GameEditForm {
    // The text fields, in the form's order (the rating editor stands between release date and
    // press score).
    enum class Field {
        originalTitle,
        year,
        developer,
        system,
        core,
        development,
        gameModes,
        genre,
        origin,
        publisher,
        releaseDate,
        pressScore,
    };
    static constexpr int fieldCount = int(Field::pressScore) + 1;

    std::array<QString, fieldCount> texts;
    // Stars, 0 to 5 in halves.
    double rating = 0;

    const QString& text(Field field) const { return texts[size_t(field)]; }
    QString& text(Field field) { return texts[size_t(field)]; }

    // The form filled from a game.
    static GameEditForm load(const Game& game);

    // The stars of the press score typed in the form, when it holds a number: the rating editor
    // then shows them and cannot be changed by hand.
    std::optional<double> typedPressStars() const;

    // `current` with the fields of this form that differ from `loaded` written into it; the
    // others keep `current`'s values, so a change made to the game since the load survives.
    // `voto` is written only when the stars were changed. Sets `userEdited` when an edited
    // metadata field differs from `current`.
    Game appliedTo(const Game& current, const GameEditForm& loaded) const;

    friend bool operator==(const GameEditForm&, const GameEditForm&) = default;
};
