#pragma once

#include "scanning/MetadataFile.h"

#include <QByteArray>

#include <optional>

// Reads a catalogue file of the versioned shape in one streaming pass, building each entry as its
// keys arrive. It takes only the plain, well-formed file: anything it does not take exactly as
// `MetadataFile::fromJson` over `QJsonDocument` would (another shape, a syntax error, an entry
// that fails, a duplicate key, a byte-order mark, a fractional or huge number, a lone surrogate
// escape) gives nullopt, and the tree decoder reads the file instead. Texts that repeat across
// entries (publishers, genres, dates) share one string.
namespace MetadataFileReader {

std::optional<MetadataFile> readVersioned(const QByteArray& data);

} // namespace MetadataFileReader
