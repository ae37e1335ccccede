#pragma once

#include <QString>

// Why a record could not be read from JSON; names the offending key.
struct JsonDecodeError {
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };
    Kind kind = Kind::dataCorrupted;
    QString key;

    QString description() const;
};
