#pragma once

#include "scanning/MetadataCatalog.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A catalogue that knows one Master System game, "sonic", of the given genre.
inline MetadataCatalog::Contents sonicCatalogue(const QString& genre, const QByteArray& key = {})
{
    GameMetadata metadata;
    metadata.genere = genre;
    const auto entry = std::make_shared<const CatalogueEntry>(metadata);
    MetadataCatalog::Contents contents;
    contents.merged.insert(QStringLiteral("sonic"), entry);
    contents.bySystem[*MetadataCatalog::metadataFileName(QStringLiteral("Master System"))].insert(
        QStringLiteral("sonic"), entry);
    contents.key = key;
    return contents;
}
