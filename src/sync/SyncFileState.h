#pragma once

#include <QString>

#include <optional>
#include <utility>

// What reading one sync file gave. Every outcome is a kind of its own; only `valid` carries a
// document and only `unreadable` and `corrupted` carry an error text.
enum class SyncFileStateKind {
    missing,    // no file at the path
    empty,      // no bytes, or only white space
    unreadable, // the file (or its folder) cannot be read
    corrupted,  // the bytes are not a valid document; for a store: it was damaged
    valid,
};

template <typename T> struct SyncFileState {
    SyncFileStateKind kind = SyncFileStateKind::missing;
    std::optional<T> value;
    QString error;

    static SyncFileState valid(T document) { return {SyncFileStateKind::valid, std::move(document), {}}; }
    static SyncFileState failure(SyncFileStateKind kind, QString error = {})
    {
        return {kind, std::nullopt, error};
    }

    // The same outcome with the document converted by `convert`.
    template <typename U, typename F> SyncFileState<U> map(F convert) const
    {
        if (value)
            return SyncFileState<U>::valid(convert(*value));
        return SyncFileState<U>::failure(kind, error);
    }
};
