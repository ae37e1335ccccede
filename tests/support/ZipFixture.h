#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Builds small zip archives for tests with libarchive, and patches their headers to
// make damaged ones.
namespace ZipFixture {

struct Member {
    enum class Kind { file, folder, symlink };
    QString name;
    QByteArray data; // file contents
    Kind kind = Kind::file;
    QString linkTarget; // for symlinks
};

inline Member file(const QString& name, const QByteArray& data)
{
    return {name, data, Member::Kind::file, {}};
}
inline Member folder(const QString& name)
{
    return {name, {}, Member::Kind::folder, {}};
}
inline Member symlink(const QString& name, const QString& target)
{
    return {name, {}, Member::Kind::symlink, target};
}

enum class Compression { store, deflate };

// Writes the archive; false on any libarchive error. `passphrase` encrypts the members.
bool write(const QString& path, const QList<Member>& members, Compression compression = Compression::deflate,
           const QByteArray& passphrase = {});

// A stored zip whose directory declares the given member sizes, with one byte of data each:
// lets a test declare gigabytes without writing them.
QByteArray declaringSizes(const QList<quint32>& sizes);

// Offsets of the local and central headers in an archive's bytes.
QList<qsizetype> localHeaderOffsets(const QByteArray& zip);
QList<qsizetype> centralHeaderOffsets(const QByteArray& zip);

void putLE16(QByteArray& bytes, qsizetype at, quint16 value);
void putLE32(QByteArray& bytes, qsizetype at, quint32 value);

QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& data);

} // namespace ZipFixture
