/*
 * Stamps each request with a fresh random UUID, its only basis for equality.
 */
#include "ui/main/CoreInstallRequest.h"

CoreInstallRequest CoreInstallRequest::make(const QString& coreFileName)
{
    return {QUuid::createUuid(), coreFileName};
}
