/*
 * Builds the convenience operations out of the abstract ones: folder contents from listing and
 * info, reads into a buffer from readRange, and piecewise writes from a single writeAtomically. A
 * subclass therefore gets them for free and may override the virtual ones. When the underlying
 * call fails as a whole, its error is passed on unchanged.
 */
#include "platform/FileSystem.h"

#include <cstring>

namespace {

// Gathers the pieces in memory, so the disk is untouched until commit and dropping the object
// needs no cleanup. It keeps a reference to the file system, which must outlive it.
class BufferedAtomicWrite : public FileSystem::AtomicWrite {
  public:
    BufferedAtomicWrite(FileSystem& files, const QString& path) : m_files(files), m_path(path) {}
    void append(QByteArrayView piece) override { m_bytes.append(piece); }
    FileResult<> commit() override { return m_files.writeAtomically(m_path, m_bytes); }
    bool holds(QByteArrayView bytes) const override { return QByteArrayView(m_bytes) == bytes; }

  private:
    FileSystem& m_files;
    QString m_path;
    QByteArray m_bytes;
};

} // namespace

QString FileSystem::childPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

FileResult<QStringList> FileSystem::list(const QString& folder) const
{
    FileResult<Listing> result = listing(folder);
    if (!result.ok())
        return result.error();
    return std::move(result).value().names;
}

FileResult<qint64> FileSystem::readRangeInto(const QString& path, qint64 offset, qint64 length,
                                             char* into) const
{
    const FileResult<QByteArray> read = readRange(path, offset, length);
    if (!read.ok())
        return read.error();
    // Copies the count actually read, which is smaller than `length` near the end of the file.
    // This relies on readRange never returning more than `length`, the room the caller promised.
    std::memcpy(into, read->constData(), std::size_t(read->size()));
    return qint64(read->size());
}

FileResult<FileSystem::Contents> FileSystem::contents(const QString& folder) const
{
    FileResult<Listing> read = listing(folder);
    if (!read.ok())
        return read.error();
    Listing listed = std::move(read).value();
    Contents result;
    result.undecodable = std::move(listed.undecodable);
    result.entries.reserve(listed.names.size());
    for (const QString& name : std::as_const(listed.names)) {
        Entry entry;
        entry.name = name;
        // Links are followed, so a dangling one fails here.
        const FileResult<Info> item = info(childPath(folder, name), Links::follow);
        if (item.ok()) {
            entry.type = item->type;
            entry.stamp = {item->size, item->modificationTime};
        } else {
            // One entry that cannot be examined keeps its place with its errno and does not fail
            // the whole folder.
            entry.error = item.error().code;
        }
        result.entries.append(std::move(entry));
    }
    return result;
}

FileResult<> FileSystem::writePiecesAtomically(const QString& path, const QList<QByteArrayView>& pieces)
{
    // Adding up the sizes first lets the buffer be allocated once: pieces of 3 and 5 bytes reserve
    // 8.
    qsizetype size = 0;
    for (const QByteArrayView piece : pieces)
        size += piece.size();
    QByteArray joined;
    joined.reserve(size);
    for (const QByteArrayView piece : pieces)
        joined.append(piece);
    return writeAtomically(path, joined);
}

std::unique_ptr<FileSystem::AtomicWrite> FileSystem::beginAtomicWrite(const QString& path)
{
    return std::make_unique<BufferedAtomicWrite>(*this, path);
}
