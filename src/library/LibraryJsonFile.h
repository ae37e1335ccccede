#pragma once

#include "core/Game.h"
#include "library/LibraryJsonText.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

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
std::optional<LibraryJsonText> encodeCheckedReadBack(const QList<Game>& games, QString* errorText = nullptr,
                                                     const PieceSink& eachPiece = {});

} // namespace LibraryJsonFile
