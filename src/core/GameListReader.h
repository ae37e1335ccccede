#pragma once

#include "core/Game.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

// Reads a library document (a bare JSON array of games) in one streaming pass, building each
// record as its keys arrive. The pass takes the plain, well-formed document; anything it does
// not take (a syntax error, a record that fails, a duplicate key, a byte-order mark, a number
// or escape it cannot read exactly) is handed to the tree decoder, so every document reads to
// the same games, or fails with the same text, as `gamesFromJson` over `QJsonDocument`.
namespace GameListReader {

// When it fails because the text is not JSON, `syntaxErrorOffset` is where the text stops being
// JSON, in bytes; else -1. When it fails on an element of the array that is no game,
// `failedRecord` is that element's position, counted from 0; else -1.
std::optional<QList<Game>> read(const QByteArray& data, QString* errorText = nullptr,
                                qsizetype* syntaxErrorOffset = nullptr, qsizetype* failedRecord = nullptr);

// The number of elements of the document's top-level array, from a validating pass that
// builds nothing; nullopt when the text is not a JSON array.
std::optional<qsizetype> countElements(const QByteArray& data);

// The same read by way of `QJsonDocument` alone: what the streaming pass hands over to.
std::optional<QList<Game>> readWithTree(const QByteArray& data, QString* errorText = nullptr,
                                        qsizetype* syntaxErrorOffset = nullptr,
                                        qsizetype* failedRecord = nullptr);

// A list of `count` default games, its memory faulted in by `parts` threads side by side (in 2 MB
// pages where it can) before they are built: on one thread, the first touch of some 40 MB takes
// longer than building the games.
QList<Game> defaultGames(qsizetype count, std::size_t parts);

} // namespace GameListReader
