/*
 * Keeps the message as UTF-8 in the base exception and decodes it again on request.
 */
#include "installing/SafeInstallError.h"

SafeInstallError::SafeInstallError(const QString& message, bool previousInstallIntact)
    : std::runtime_error(message.toStdString()), m_previousInstallIntact(previousInstallIntact)
{
}

QString SafeInstallError::message() const
{
    return QString::fromUtf8(what());
}
