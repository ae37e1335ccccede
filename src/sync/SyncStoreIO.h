#pragma once

#include "platform/FileSystem.h"
#include "sync/SyncFileState.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// Reading, writing and setting aside one sync file (a store or a journal). Synchronous and
// stateless; every failure of a read is a state, never an exception.
namespace SyncStoreIO {

// Reads the file as a JSON object: missing, empty (white space only), unreadable, corrupted
// (not a JSON object) or valid.
SyncFileState<QJsonObject> readObject(const QString& path, FileSystem& fileSystem);

template <typename T> using Decoder = std::function<std::optional<T>(const QJsonObject&, QString* error)>;

// Reads the file as a document of type T; a decoding failure is `corrupted` with its error.
template <typename T>
SyncFileState<T> read(const QString& path, FileSystem& fileSystem, const Decoder<T>& decode = &T::fromJson)
{
    const SyncFileState<QJsonObject> raw = readObject(path, fileSystem);
    if (!raw.value)
        return SyncFileState<T>::failure(raw.kind, raw.error);
    QString error;
    auto document = decode(*raw.value, &error);
    if (!document)
        return SyncFileState<T>::failure(SyncFileStateKind::corrupted, error);
    return SyncFileState<T>::valid(std::move(*document));
}

// Creates the containing folder if needed, then replaces the file atomically with the compact
// JSON text. Returns the error of the step that failed; the old file is intact then.
std::optional<QString> write(const QJsonObject& document, const QString& path, FileSystem& fileSystem);

// Moves the file aside in its folder as "<base>.corrupt-<stamp>.<extension>" (stamp like
// 2025-03-01T09-15-42Z, then "-2", "-3", ... when taken). Returns the new path, or none when the
// move failed; the file stays where it was then.
std::optional<QString> quarantine(const QString& path, FileSystem& fileSystem, const QDateTime& now);

} // namespace SyncStoreIO
