/*
 * Carries the description through std::runtime_error as UTF-8 bytes and decodes it again, so text
 * outside ASCII survives the round trip.
 */
#include "installing/DownloadError.h"

DownloadError::DownloadError(Kind kind, const QString& description, int httpStatus)
    : std::runtime_error(description.toStdString()), m_kind(kind), m_httpStatus(httpStatus)
{
}

QString DownloadError::description() const
{
    return QString::fromUtf8(what());
}
