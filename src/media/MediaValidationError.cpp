/*
 * Builds validation errors and renders them as text. The factories start from of(), which sets
 * only the case, and add the values that belong to it; text() reads just those values back, so an
 * error made by of() alone suits the cases without a payload.
 */
#include "media/MediaValidationError.h"

#include <QStringList>

MediaValidationError MediaValidationError::tooSmall(qint64 bytes, qint64 minimum)
{
    MediaValidationError error = of(Case::tooSmall);
    error.bytes = bytes;
    error.minimum = minimum;
    return error;
}

MediaValidationError MediaValidationError::unrecognizedFormat(const QString& preview)
{
    MediaValidationError error = of(Case::unrecognizedFormat);
    error.preview = preview;
    return error;
}

MediaValidationError MediaValidationError::wrongKind(const MediaKinds& expected, MediaFormat found)
{
    MediaValidationError error = of(Case::wrongKind);
    error.expected = expected;
    error.found = found;
    return error;
}

MediaValidationError MediaValidationError::of(Case kind)
{
    MediaValidationError error;
    error.kind = kind;
    return error;
}

QString MediaValidationError::text() const
{
    switch (kind) {
    case Case::tooSmall:
        return QStringLiteral("tooSmall(bytes: %1, minimum: %2)").arg(bytes).arg(minimum);
    case Case::unrecognizedFormat:
        return QStringLiteral("unrecognizedFormat(preview: \"%1\")").arg(preview);
    case Case::wrongKind: {
        QStringList kinds;
        // The expected kinds are a set, so they come out once each in enum order, whatever order
        // the caller named them in.
        for (const MediaKind expectedKind : expected)
            kinds.append(mediaKindName(expectedKind));
        // Expecting image and video but finding a PDF gives "wrongKind(expected: [image, video],
        // found: pdf)". Without a found format that part stays empty.
        return QStringLiteral("wrongKind(expected: [%1], found: %2)")
            .arg(kinds.join(QStringLiteral(", ")), found ? mediaFormatName(*found) : QString());
    }
    case Case::fileMissing:
        return QStringLiteral("fileMissing");
    case Case::empty:
        return QStringLiteral("empty");
    case Case::corruptImage:
        return QStringLiteral("corruptImage");
    case Case::incompleteVideo:
        return QStringLiteral("incompleteVideo");
    }
    return {};
}
