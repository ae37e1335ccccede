#pragma once

#include "platform/FileSystem.h"
#include "scanning/DirectoryFailure.h"
#include "scanning/ScanFolderStatus.h"

#include <QList>
#include <QStringList>

// An entry whose name is not valid UTF-8: the library stores text, so it can be neither a game
// nor a folder to walk.
struct UndecodableEntry {
    QString folder; // where it lies, links resolved
    FileSystem::RawName name;

    // The lower-cased extension, when it is plain ASCII.
    QString extension() const;
    // The path with the name's non-ASCII, control and backslash bytes written as "\xHH".
    QString shownPath() const;
};

// The result of walking one folder tree.
struct DirectoryEnumeration {
    QStringList files;                   // file paths, in walk order
    QList<FileSystem::Stamp> stamps;     // of `files`, index by index
    QList<DirectoryFailure> failures;    // in the order they happened
    QList<UndecodableEntry> undecodable; // in walk order
    ScanFolderStatus status = ScanFolderStatus::empty;
};
