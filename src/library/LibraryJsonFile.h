#pragma once

#include "core/Game.h"
#include "library/LibraryJsonText.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The on-disk form shared by the library files: a pretty-printed JSON array of
// games with sorted keys.
namespace LibraryJsonFile {

QByteArray encode(const QList<Game>& games);
// The same text in the parts it is written in.
LibraryJsonText encodeInParts(const QList<Game>& games);

// The same text, but refused (nullopt, `errorText` says where) when a number cannot be
// held by JSON (NaN, infinity): the JSON writer would turn it into null without a word.
std::optional<QByteArray> encodeChecked(const QList<Game>& games, QString* errorText = nullptr);
// `encodeChecked` in parts, each part read back (counted by a validating pass) as soon as it
// is written. `eachPiece`, when given, gets the file's bytes in order while the later parts
// are still being written (the text checked or not): each piece is let go of once handed
// over, and the returned text keeps only its length.
using PieceSink = std::function<void(QByteArrayView)>;

// The texts of games an earlier write left in its file, to be taken as they are.
struct EarlierText {
    struct Range {
        qint64 offset = -1; // none: the game is encoded
        qint32 size = 0;
    };
    // One per game of the list: where the game's text lies in that file.
    std::vector<Range> ranges;
    // Reads `size` bytes from `offset` of that file into `into`: how many it read, fewer when it
    // cannot read them.
    std::function<qint64(qint64 offset, qint64 size, char* into)> read;
};

// With `earlier`, each game it gives a range for is taken from there instead of encoded. Taken
// text read back when it was written: here its bounds are checked, and a part holding any game
// encoded now is read back whole. Nothing (with `errorText`) when a taken text cannot be read or
// does not fit: the caller then encodes the list without it.
std::optional<LibraryJsonText> encodeCheckedReadBack(const QList<Game>& games, QString* errorText = nullptr,
                                                     const PieceSink& eachPiece = {},
                                                     const EarlierText* earlier = nullptr);

} // namespace LibraryJsonFile
