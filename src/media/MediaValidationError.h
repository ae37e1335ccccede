#pragma once

#include "media/MediaFormat.h"

#include <QString>

#include <optional>

// Why a media file was rejected. Carries no message of its own; text() is its textual form for
// logs and install errors.
struct MediaValidationError {
    enum class Case {
        tooSmall,
        unrecognizedFormat,
        wrongKind,
        fileMissing,
        empty,
        corruptImage,
        incompleteVideo
    };

    Case kind = Case::fileMissing;
    qint64 bytes = 0;                 // tooSmall
    qint64 minimum = 0;               // tooSmall
    QString preview;                  // unrecognizedFormat
    MediaKinds expected;              // wrongKind
    std::optional<MediaFormat> found; // wrongKind

    static MediaValidationError tooSmall(qint64 bytes, qint64 minimum);
    static MediaValidationError unrecognizedFormat(const QString& preview);
    static MediaValidationError wrongKind(const MediaKinds& expected, MediaFormat found);
    static MediaValidationError of(Case kind);

    // The case name, with its values and their labels in parentheses:
    // "tooSmall(bytes: 511, minimum: 512)".
    QString text() const;

    friend bool operator==(const MediaValidationError&, const MediaValidationError&) = default;
};
