#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes small archives for tests, including entries no honest archive would hold.
namespace ArchiveBuilder {

struct Entry {
    enum class Kind { file, folder, symlink };
    QString path;
    QByteArray content; // a file's bytes, or a link's target
    Kind kind = Kind::file;
    int mode = 0644;

    static Entry file(const QString& path, const QByteArray& content, int mode = 0644)
    {
        return {path, content, Kind::file, mode};
    }
    static Entry folder(const QString& path) { return {path, {}, Kind::folder, 0755}; }
    static Entry symlink(const QString& path, const QByteArray& target)
    {
        return {path, target, Kind::symlink, 0777};
    }
};

// Writes a zip archive with the entries in order; false when libarchive refuses.
bool writeZip(const QString& archivePath, const QList<Entry>& entries);
// The same as a 7-Zip archive.
bool write7z(const QString& archivePath, const QList<Entry>& entries);

} // namespace ArchiveBuilder
