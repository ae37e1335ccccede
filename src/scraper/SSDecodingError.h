#pragma once

#include "core/JsonDecodeError.h"

#include <QString>

#include <stdexcept>

// An answer of the service that is not the JSON the client expects; what() says which key failed.
class SSDecodingError : public std::runtime_error {
  public:
    // The body is not a JSON document.
    SSDecodingError();
    explicit SSDecodingError(const JsonDecodeError& error);

    QString description() const { return QString::fromUtf8(what()); }
};
