#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Titles of the Neo Geo ROM sets whose short names say little ("kof98" is
// "The King of Fighters '98").
namespace NeoGeoNameMapping {

// Short name (lower case, no extension) -> title.
const QHash<QString, QString>& map();

// The title for a set's file name, with or without its extension, in any letter case.
std::optional<QString> title(const QString& fileName);

} // namespace NeoGeoNameMapping
