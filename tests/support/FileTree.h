#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small helpers for tests that build and inspect file trees.
namespace FileTree {
// Writes the file, creating its parent folders.
void write(const QString& path, const QByteArray& content);
// The file's content; empty when it cannot be read.
QByteArray read(const QString& path);
// Every name in the folder (hidden ones included), sorted.
QStringList names(const QString& folder);
// Every file and link below the folder as "relative/path", sorted.
QStringList files(const QString& folder);
// Sets the item's modification time to that many seconds ago, without following a link.
void makeOlder(const QString& path, qint64 seconds);
} // namespace FileTree
