/*
 * Writes zip files through libarchive, builds one kind of archive by hand, and finds and
 * overwrites header fields in archives held in memory. A damaged archive comes from chaining
 * these: write, readFile, an offset function, putLE16 or putLE32, then writeFile. Zip stores its
 * numbers low byte first, so the same helpers serve patching and declaringSizes.
 */
#include "ZipFixture.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

namespace ZipFixture {

// ok carries a failure through the steps: once it is false, later steps are skipped, but the
// writer is still closed and freed. Options and passphrase are set before the file is opened.
bool write(const QString& path, const QList<Member>& members, Compression compression,
           const QByteArray& passphrase)
{
    archive* writer = archive_write_new();
    bool ok = archive_write_set_format_zip(writer) == ARCHIVE_OK &&
              archive_write_set_options(writer, compression == Compression::store
                                                    ? "zip:compression=store"
                                                    : "zip:compression=deflate") == ARCHIVE_OK;
    if (ok && !passphrase.isEmpty())
        ok = archive_write_set_options(writer, "zip:encryption=zipcrypt") == ARCHIVE_OK &&
             archive_write_set_passphrase(writer, passphrase.constData()) == ARCHIVE_OK;
    ok = ok && archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Member& member : members) {
        if (!ok)
            break;
        archive_entry* entry = archive_entry_new();
        const QByteArray name = member.name.toUtf8();
        archive_entry_set_pathname_utf8(entry, name.constData());
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (member.kind) {
        case Member::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, member.data.size());
            break;
        case Member::Kind::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case Member::Kind::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink_utf8(entry, member.linkTarget.toUtf8().constData());
            break;
        }
        ok = archive_write_header(writer, entry) == ARCHIVE_OK;
        // An empty file needs its header alone. archive_write_data returns the number of bytes
        // taken, so a short write counts as failure.
        if (ok && member.kind == Member::Kind::file && !member.data.isEmpty())
            ok = archive_write_data(writer, member.data.constData(), size_t(member.data.size())) ==
                 member.data.size();
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, so its result counts too; it stands left of &&
    // so that it runs even when ok is already false.
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

// Overwrites two bytes in place, so at + 1 must lie within bytes: 0x1234 is stored as 34 12.
void putLE16(QByteArray& bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8);
}

void putLE32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

namespace {

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    putLE16(bytes, 0, value);
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    putLE32(bytes, 0, value);
    return bytes;
}

// Matches raw bytes and resumes one byte after a hit, without parsing the zip; a signature that
// occurs inside a member's data is listed too.
QList<qsizetype> offsetsOf(const QByteArray& zip, const QByteArray& signature)
{
    QList<qsizetype> offsets;
    for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 1))
        offsets.append(at);
    return offsets;
}

} // namespace

// A member takes 30 header bytes, its name and one data byte. With two sizes, m0.bin fills 30 + 6
// + 1 = 37 bytes, so the directory gives m1.bin the offset 37. The declared size goes into both
// headers, while the compressed size stays 1.
QByteArray declaringSizes(const QList<quint32>& sizes)
{
    QByteArray body;
    QByteArray central;
    for (int i = 0; i < sizes.size(); ++i) {
        const QByteArray name = "m" + QByteArray::number(i) + ".bin";
        const quint32 offset = quint32(body.size());
        // version, flags, method 0 (stored), time, date, crc, compressed 1, declared size
        const QByteArray common = le16(0) + le16(0) + le16(0) + le16(0) + le32(0) + le32(1) + le32(sizes[i]) +
                                  le16(quint16(name.size())) + le16(0);
        body += le32(0x04034b50) + le16(10) + common + name + QByteArray(1, 'x');
        central += le32(0x02014b50) + le16(10) + le16(10) + common + le16(0) + le16(0) + le16(0) + le32(0) +
                   le32(offset) + name;
    }
    // The end record gives the entry count twice, for this disk and in total, then the directory's
    // length and its start, which is the body's length.
    const QByteArray end = le32(0x06054b50) + le16(0) + le16(0) + le16(quint16(sizes.size())) +
                           le16(quint16(sizes.size())) + le32(quint32(central.size())) +
                           le32(quint32(body.size())) + le16(0);
    return body + central + end;
}

QList<qsizetype> localHeaderOffsets(const QByteArray& zip)
{
    return offsetsOf(zip, le32(0x04034b50));
}

QList<qsizetype> centralHeaderOffsets(const QByteArray& zip)
{
    return offsetsOf(zip, le32(0x02014b50));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace ZipFixture
