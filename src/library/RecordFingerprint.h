#pragma once

#include "core/Game.h"

#include <QList>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

// A game in brief: its id and a 128-bit digest of every stored field, variant ids included.
// Two lists whose prints are equal element for element hold the same records in the same
// order, so they encode to the same text; a list kept only to tell that is not needed.
struct RecordFingerprint {
    QUuid id;
    std::array<unsigned char, 16> digest{};

    friend bool operator==(const RecordFingerprint& a, const RecordFingerprint& b) = default;
};

// The prints of every game, in list order, taken on several threads; nothing when the digest
// cannot be made.
std::optional<std::vector<RecordFingerprint>> fingerprints(const QList<Game>& games);
