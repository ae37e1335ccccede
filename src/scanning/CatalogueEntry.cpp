/*
 * Packs a GameMetadata into a bit mask, an array of just the texts present and a fixed array of
 * numbers, and unpacks it again. All methods walk GameMetadata::jsonFields() in the same order,
 * since a text's place is not stored but counted from the bits before it.
 */
#include "scanning/CatalogueEntry.h"

CatalogueEntry::CatalogueEntry(GameMetadata metadata)
{
    const auto& fields = GameMetadata::jsonFields();
    int texts = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const bool present = fields[i].text ? (metadata.*fields[i].text).has_value()
                                            : (metadata.*fields[i].number).has_value();
        if (present) {
            m_present |= 1u << i;
            texts += fields[i].text ? 1 : 0;
        }
    }
    // Sized by the first pass, so the second can move the texts in without growing the array.
    if (texts > 0)
        m_texts = std::make_unique<QString[]>(texts);
    int text = 0;
    int number = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const bool present = m_present & (1u << i);
        if (fields[i].text) {
            if (present)
                m_texts[text++] = std::move(*(metadata.*fields[i].text));
        } else {
            if (present)
                m_numbers[number] = *(metadata.*fields[i].number);
            // Numbers keep a fixed slot, so the index advances even for an absent one: a lone
            // "year" sits in slot 1, after the empty slot of "rating".
            ++number;
        }
    }
}

GameMetadata CatalogueEntry::metadata() const
{
    GameMetadata metadata;
    const auto& fields = GameMetadata::jsonFields();
    int text = 0;
    int number = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const bool present = m_present & (1u << i);
        if (fields[i].text) {
            if (present)
                metadata.*fields[i].text = m_texts[text++];
        } else {
            if (present)
                metadata.*fields[i].number = m_numbers[number];
            ++number;
        }
    }
    return metadata;
}

const QString* CatalogueEntry::text(std::optional<QString> GameMetadata::*field) const
{
    const auto& fields = GameMetadata::jsonFields();
    int text = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i].text)
            continue;
        const bool present = m_present & (1u << i);
        if (fields[i].text == field)
            return present ? &m_texts[text] : nullptr;
        // Absent texts take no slot: with "originalTitle" absent and "releaseDate" present,
        // "genre" is at index 1.
        text += present ? 1 : 0;
    }
    return nullptr;
}
