/*
 * Builds the exception text as UTF-8, which description() turns back into a QString, so nothing is
 * lost.
 */
#include "scraper/SSDecodingError.h"

SSDecodingError::SSDecodingError()
    : std::runtime_error("The ScreenScraper answer could not be read: it is not valid JSON.")
{
}

SSDecodingError::SSDecodingError(const JsonDecodeError& error)
    : std::runtime_error(
          QString(QStringLiteral("The ScreenScraper answer could not be read: ") + error.description())
              .toStdString())
{
}
