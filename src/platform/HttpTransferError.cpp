/*
 * Stores the description once, as the UTF-8 text behind what(), which description() decodes again;
 * the shorter constructor delegates with empty details.
 */
#include "platform/HttpTransferError.h"

HttpTransferError::HttpTransferError(Kind kind, const QString& description)
    : HttpTransferError(kind, description, Details())
{
}

HttpTransferError::HttpTransferError(Kind kind, const QString& description, Details details)
    : std::runtime_error(description.toStdString()), m_kind(kind), m_details(std::move(details))
{
}

QString HttpTransferError::description() const
{
    return QString::fromUtf8(what());
}
