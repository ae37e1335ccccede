/*
 * Writes a list of entries to an archive through libarchive; both formats share one loop and
 * differ only in the format setter passed to it. Paths, modes and link targets are handed on
 * unchanged, so a test can store a path such as "../x". On failure the file may be left half
 * written.
 */
#include "support/ArchiveBuilder.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace ArchiveBuilder {

namespace {

bool write(const QString& archivePath, const QList<Entry>& entries, int (*setFormat)(archive*))
{
    std::unique_ptr<archive, decltype(&archive_write_free)> out(archive_write_new(), archive_write_free);
    // The format has to be chosen before the archive is opened for writing.
    setFormat(out.get());
    if (archive_write_open_filename(out.get(), QFile::encodeName(archivePath).constData()) != ARCHIVE_OK)
        return false;
    for (const Entry& e : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), e.path.toUtf8().constData());
        archive_entry_set_perm(entry.get(), e.mode);
        switch (e.kind) {
        case Entry::Kind::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The size goes into the header, so it must be set before the header is written.
            archive_entry_set_size(entry.get(), e.content.size());
            break;
        case Entry::Kind::folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case Entry::Kind::symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), e.content.constData());
            break;
        }
        if (archive_write_header(out.get(), entry.get()) != ARCHIVE_OK)
            return false;
        if (e.kind == Entry::Kind::file && archive_write_data(out.get(), e.content.constData(),
                                                              size_t(e.content.size())) != e.content.size())
            return false;
    }
    // Closing writes the archive's closing records, so it can still fail; leaving it to the
    // automatic free would lose that result.
    return archive_write_close(out.get()) == ARCHIVE_OK;
}

} // namespace

bool writeZip(const QString& archivePath, const QList<Entry>& entries)
{
    return write(archivePath, entries, archive_write_set_format_zip);
}

bool write7z(const QString& archivePath, const QList<Entry>& entries)
{
    return write(archivePath, entries, archive_write_set_format_7zip);
}

} // namespace ArchiveBuilder
