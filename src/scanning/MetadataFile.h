#pragma once

#include "scanning/CatalogueEntry.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The versioned shape of a catalogue file: {"version": "...", "games": {key: entry, ...}}.
struct MetadataFile {
    QString version;
    MetadataEntries games;

    // Both members are required; other members are ignored.
    static std::optional<MetadataFile> fromJson(const QJsonValue& value,
                                                MetadataDecodeError* error = nullptr);
};

// The flat shape, also the "games" member: a JSON object whose members are the entries.
// One unreadable entry fails the whole map.
std::optional<MetadataEntries> metadataEntriesFromJson(const QJsonValue& value,
                                                       const QString& codingPath = {},
                                                       MetadataDecodeError* error = nullptr);
