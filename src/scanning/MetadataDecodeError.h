#pragma once

#include <QJsonValue>
#include <QString>

// Why a catalogue file or a "gamemetadata.json" could not be read.
struct MetadataDecodeError {
    enum class Kind {
        typeMismatch,  // a value of the wrong JSON type
        valueNotFound, // null where a value is needed
        dataCorrupted, // not valid JSON
        readFailed,    // the file could not be read
    };
    Kind kind = Kind::dataCorrupted;
    QString expectedType; // "String", "Int64", "GameMetadata", ... (type errors only)
    QString context;      // where it failed and what was found

    // One-line text for logs.
    QString description() const;
    // "a string", "an array", ...: what a context says was found.
    static QString jsonTypeName(const QJsonValue& value);
};
