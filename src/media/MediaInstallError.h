#pragma once

#include "media/MediaValidationError.h"

#include <QString>

#include <optional>

// Why a media file was not installed. File-system errors never pass through as they are: they
// become one of the four cases, with the text as the payload.
struct MediaInstallError {
    enum class Case { validationFailed, stagingFailed, replaceFailed, verificationFailed };

    Case kind = Case::stagingFailed;
    QString message;                                // all but validationFailed
    std::optional<MediaValidationError> validation; // validationFailed

    static MediaInstallError validationFailed(const MediaValidationError& error);
    static MediaInstallError failed(Case kind, const QString& message);

    // The payload: the message, or the validation error's textual form.
    QString text() const;

    friend bool operator==(const MediaInstallError&, const MediaInstallError&) = default;
};
