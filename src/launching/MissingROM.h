#pragma once

#include <QString>

#include <optional>

// What a launch says when the game's file is not there: the ROM folder itself when the file lies
// in it and the folder cannot be found (a disk that is not connected), else the file.
namespace MissingROM {
QString description(const QString& rom, const std::optional<QString>& romRoot);
// The same for the configured ROM folder.
QString description(const QString& rom);
} // namespace MissingROM
