/*
 * Unpacks an archive into a folder with libarchive, reading through one handle and writing to disk
 * through another. extract() walks the headers in order, checks each name, rewrites path and mode,
 * and has copyData() move a file's blocks across before the entry is finished. The entry count and
 * byte total run across the whole archive. An error returns at once with its text and leaves what
 * was already written in place.
 */
#include "installing/ArchiveExtractor.h"

#include <QFile>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace ArchiveExtractor {
namespace {

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

QString errorText(archive* a, const char* fallback)
{
    // libarchive gives null when it has recorded no error text.
    const char* text = archive_error_string(a);
    return QString::fromUtf8(text ? text : fallback);
}

QString entryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    // The UTF-8 form is null when the stored name cannot be converted; the raw bytes are then
    // decoded like a local file name.
    const char* raw = archive_entry_pathname(entry);
    return raw ? QFile::decodeName(raw) : QString();
}

// The entry path without empty and "." parts; empty for the archive's root itself.
QString normalised(const QString& path)
{
    // For example, "./a//b/" becomes "a/b" and "./" becomes empty, which extract() skips.
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts.join(u'/');
}

std::optional<QString> copyData(archive* in, archive* out, qint64& total, const Limits& limits)
{
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        // The block belongs to the reader and lasts only until the next read, so it is written out
        // before the loop goes round.
        const int status = archive_read_data_block(in, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return std::nullopt;
        // Status codes get more negative with severity, so a warning passes and only something
        // worse stops the copy.
        if (status < ARCHIVE_WARN)
            return errorText(in, "cannot read the archive");
        // Counted before writing, so the block that crosses the limit is not written; a total
        // equal to the limit still passes.
        total += qint64(size);
        if (total > limits.maxTotalBytes)
            return QStringLiteral("the archive unpacks to more than %1 bytes").arg(limits.maxTotalBytes);
        if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN)
            return errorText(out, "cannot write an extracted file");
    }
}

} // namespace

bool isSafeEntryPath(const QString& path)
{
    if (path.startsWith(u'/'))
        return false;
    // Only a whole part counts: "a/../b" is refused, while "a..b" is accepted.
    const QStringList parts = path.split(u'/');
    return !parts.contains(QStringLiteral(".."));
}

std::optional<QString> extract(const QString& archivePath, const QString& targetFolder, Limits limits)
{
    ReadArchive in(archive_read_new(), archive_read_free);
    archive_read_support_filter_all(in.get());
    archive_read_support_format_all(in.get());
    if (archive_read_open_filename(in.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) !=
        ARCHIVE_OK)
        return errorText(in.get(), "cannot open the archive");

    // No owner, permission, time or attribute restore: files belong to the user with plain modes.
    WriteArchive out(archive_write_disk_new(), archive_write_free);
    archive_write_disk_set_options(out.get(),
                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    qint64 total = 0;
    qint64 entries = 0;
    archive_entry* entry = nullptr;
    int status;
    // An entry read with a warning is still used; any other status ends the loop, and the check
    // below it tells the normal end from a failure.
    while ((status = archive_read_next_header(in.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        // Skipped entries count too, since their type is looked at only later.
        if (++entries > limits.maxEntries)
            return QStringLiteral("the archive holds more than %1 entries").arg(limits.maxEntries);
        const QString name = entryName(entry);
        if (!isSafeEntryPath(name))
            return QStringLiteral("the entry \"%1\" points outside the folder it is unpacked into").arg(name);
        const auto type = archive_entry_filetype(entry);
        const QString relative = normalised(name);
        // A hard link can carry the type of a regular file, so it needs a test of its own.
        if (archive_entry_hardlink(entry) || (type != AE_IFREG && type != AE_IFDIR) || relative.isEmpty())
            continue; // its data is skipped by the next header read

        archive_entry_copy_pathname(entry, QFile::encodeName(targetFolder + u'/' + relative).constData());
        // Folders stay writable so that their files can follow; files keep only their execute bits.
        const auto mode = archive_entry_perm(entry);
        // A file stored as 0777 asks for 0755 (0644 | 0111), and one stored as 0600 asks for 0644.
        archive_entry_set_perm(entry, type == AE_IFDIR ? 0755 : (0644 | (mode & 0111)));
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            return errorText(out.get(), "cannot create an extracted item");
        if (type == AE_IFREG) {
            if (auto error = copyData(in.get(), out.get(), total, limits))
                return error;
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            return errorText(out.get(), "cannot finish an extracted item");
    }
    if (status != ARCHIVE_EOF)
        return errorText(in.get(), "cannot read the archive");
    // Closing completes deferred work and can still fail; the smart pointer's free would drop that
    // error.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return errorText(out.get(), "cannot finish the extraction");
    return std::nullopt;
}

} // namespace ArchiveExtractor
