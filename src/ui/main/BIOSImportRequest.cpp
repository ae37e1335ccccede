/*
 * Creates requests with a fresh random id, so two never compare equal.
 */
#include "ui/main/BIOSImportRequest.h"

BIOSImportRequest BIOSImportRequest::make(const QString& system, const QStringList& expectedFileNames)
{
    return {QUuid::createUuid(), system, expectedFileNames};
}
