/*
 * Builds failures whose text is never empty, because ok() reads empty text as success.
 */
#include "platform/FileOperations.h"

FileResult FileResult::failure(const QString& description)
{
    FileResult result;
    result.m_error = description.isEmpty() ? QStringLiteral("Unknown error") : description;
    return result;
}
