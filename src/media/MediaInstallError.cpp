/*
 * Builds install errors carrying either a validation error or a plain message; text() goes by
 * whether a validation error is present, not by the kind.
 */
#include "media/MediaInstallError.h"

MediaInstallError MediaInstallError::validationFailed(const MediaValidationError& error)
{
    MediaInstallError result;
    result.kind = Case::validationFailed;
    result.validation = error;
    return result;
}

MediaInstallError MediaInstallError::failed(Case kind, const QString& message)
{
    MediaInstallError result;
    result.kind = kind;
    result.message = message;
    return result;
}

QString MediaInstallError::text() const
{
    return validation ? validation->text() : message;
}
