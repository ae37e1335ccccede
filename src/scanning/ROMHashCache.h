#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>

// Remembers, per ROM path, the file's size and modification time with its SHA-1 and its
// archive members' SHA-1s, so an unchanged file is never read again. Stored as compact
// JSON ("ROMHashCache.json", dates in seconds since 1970), loaded on first use and kept in
// memory. A save writes the entries' text a stretch at a time, made as it goes: the table holds
// no copy of the file. Safe from any thread; hash functions run outside the lock.
class ROMHashCache {
  public:
    using HashFunction = std::function<std::optional<QString>()>;
    using HashListFunction = std::function<std::optional<QStringList>()>;

    static inline const QString fileName = QStringLiteral("ROMHashCache.json");

    // The process-wide cache, stored in the application-support folder.
    static ROMHashCache& shared();

    explicit ROMHashCache(QString filePath);
    ROMHashCache(const ROMHashCache&) = delete;
    ROMHashCache& operator=(const ROMHashCache&) = delete;

    // True when an entry for `path` has the file's current size and modification time.
    bool isUnchanged(const QString& path);
    // The same for a file whose stamp the caller just read.
    bool isUnchanged(const QString& path, const FileSystem::Stamp& stamp);
    // The same, and the digest kept for the file is `sha1`: a record made before the file's
    // current content was hashed (one restored from an older copy of the library) does not pass.
    // `stamp`: nullopt reads it.
    bool isUnchanged(const QString& path, const std::optional<FileSystem::Stamp>& stamp,
                     const std::optional<QString>& sha1);
    // The stored digest while the file is unchanged, else `hash()` (stored, even when absent).
    // `stamp`: the file's size and time as the caller saw them when it chose to hash it, kept with
    // a new digest, which must then be of that many bytes; nullopt reads them.
    std::optional<QString> sha1(const QString& path, const HashFunction& hash,
                                const std::optional<FileSystem::Stamp>& stamp = std::nullopt);
    std::optional<QStringList> sha1s(const QString& path, const HashListFunction& hash,
                                     const std::optional<FileSystem::Stamp>& stamp = std::nullopt);
    // Writes the file atomically when an entry changed since the last save; failures are
    // silent and not retried until the next change.
    void saveIfNeeded();
    // Reads the saved file unless that was done; the first question does it otherwise. Callers
    // asking meanwhile wait for it. Call with no lock held.
    void load();
    // Lets go of the table once everything in it is saved and no save is under way; the next
    // question reads the file again. Entries learnt meanwhile stand over the file's.
    void release();

    const QString& filePath() const { return m_filePath; }

    // One file's record; public for the reader of the saved file.
    struct Entry {
        qint64 size = 0;
        double modificationDate = 0; // seconds since 1970, nanoseconds as the fraction
        std::optional<QString> sha1;
        std::optional<QStringList> sha1s;

        bool sameContent(const Entry& other) const
        {
            return size == other.size && modificationDate == other.modificationDate && sha1 == other.sha1 &&
                   sha1s == other.sha1s;
        }
    };

  private:
    static std::optional<FileSystem::Stamp> fileStamp(const QString& path);
    static bool matches(const Entry& entry, const FileSystem::Stamp& stamp);
    // The saved form read in one pass; anything else strictly.
    static std::optional<QHash<QString, Entry>> decode(const QByteArray& data);
    static std::optional<QHash<QString, Entry>> decodeStrictly(const QByteArray& data);
    static void appendEntry(QByteArray& out, const QString& path, const Entry& entry);

    template <typename Value, typename Other, typename Function>
    std::optional<Value> cached(const QString& path, const Function& hash,
                                std::optional<FileSystem::Stamp> stamp, std::optional<Value> Entry::*field,
                                std::optional<Other> Entry::*otherField);

    const QString m_filePath;
    std::shared_mutex m_lock; // shared only to look entries up once loaded
    QHash<QString, Entry> m_entries;
    bool m_dirty = false;
    bool m_unsaved = false; // the last save failed: the table holds what the file lacks
    int m_saving = 0;       // saves under way: the table is not let go meanwhile
    std::mutex m_loading;   // taken before m_lock
    std::atomic<bool> m_loaded = false;
};
