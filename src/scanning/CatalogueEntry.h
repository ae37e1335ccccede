#pragma once

#include "scanning/GameMetadata.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// One catalogue entry, held compactly: room only for the texts it has. A catalogue holds tens of
// thousands of entries, most with two or three of the fifteen texts.
class CatalogueEntry {
  public:
    CatalogueEntry() = default;
    explicit CatalogueEntry(GameMetadata metadata);

    GameMetadata metadata() const;
    // The entry's value of a text field, or null when it has none.
    const QString* text(std::optional<QString> GameMetadata::*field) const;

  private:
    quint32 m_present = 0;              // one bit per field, in the order of GameMetadata::jsonFields()
    std::unique_ptr<QString[]> m_texts; // the texts present, in that order
    qint64 m_numbers[GameMetadata::numberFieldCount] = {}; // in table order, when present
};

// Entries are shared between the merged map, the per-file maps and the indexes.
using CatalogueEntryRef = std::shared_ptr<const CatalogueEntry>;
// Entry key (exactly as written in its file) -> entry.
using MetadataEntries = QHash<QString, CatalogueEntryRef>;
