/*
 * Gives GoogleTest a PrintTo overload for three media result types, so a failed assertion shows
 * their format, size or error text instead of raw bytes.
 */
#pragma once

#include "media/MediaInstallError.h"
#include "media/MediaValidator.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"

#include <ostream>

// Readable GoogleTest output for validation and install results.
inline void PrintTo(const ValidatedMedia& media, std::ostream* out)
{
    *out << "valid " << mediaFormatName(media.format).toStdString() << ", " << media.byteCount << " bytes";
}

inline void PrintTo(const MediaValidationError& error, std::ostream* out)
{
    *out << error.text().toStdString();
}

// The cast lets the kind print as its number.
inline void PrintTo(const MediaInstallError& error, std::ostream* out)
{
    *out << int(error.kind) << ": " << error.text().toStdString();
}
