/*
 * Puts injected failures in front of LocalFileSystem. An operation typically asks fault first,
 * which counts the call, checks the path sets and runs the hook, and it reaches the disk only when
 * no error comes back; info and listing also consult the per-path tables in between. The two
 * copies ask after the real copy instead. The mutex is held for the bookkeeping only, not during
 * the hook or disk work. Tests fill the public path sets without it, so that belongs before other
 * threads start.
 */
#include "support/FaultyFileSystem.h"

#include <cerrno>

void FaultyFileSystem::failInfo(const QString& path, int code)
{
    std::lock_guard lock(m_mutex);
    m_infoFailures.insert(path, code);
}

void FaultyFileSystem::failListing(const QString& path, int code)
{
    std::lock_guard lock(m_mutex);
    m_listingFailures.insert(path, code);
}

void FaultyFileSystem::addFolder(const QString& path, const QStringList& names)
{
    std::lock_guard lock(m_mutex);
    // This describes the folder alone. Its names get no info of their own, so info on a child goes
    // to the disk unless the child is registered too.
    m_folders.insert(path, names);
}

int FaultyFileSystem::calls(Op op, const QString& path) const
{
    std::lock_guard lock(m_mutex);
    // An operation or path not seen yet gives 0, and value() adds no entry for it.
    return m_calls.value(op).value(path);
}

int FaultyFileSystem::calls(Op op) const
{
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const int count : m_calls.value(op))
        total += count;
    return total;
}

int FaultyFileSystem::writes(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    return m_writes.value(path);
}

int FaultyFileSystem::writes() const
{
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const int count : m_writes)
        total += count;
    return total;
}

std::optional<FileError> FaultyFileSystem::fault(Op op, const QString& path, const QString& to,
                                                 std::initializer_list<Listed> listed) const
{
    Fault hook;
    std::optional<FileError> fromSet;
    {
        std::lock_guard lock(m_mutex);
        ++m_calls[op][path];
        // Copied so that it can be called after the lock is released. The mutex is not recursive,
        // so a hook that asked for calls() under it would deadlock.
        hook = m_fault;
        for (const Listed& set : listed) {
            if (set.paths->contains(path)) {
                // Kept rather than returned, because the hook still has to be asked and its errno
                // wins: for a path in unwritable and a hook answering EIO, the caller gets EIO,
                // not ENOSPC.
                fromSet = FileError{set.code, path};
                break;
            }
        }
    }
    // The hook runs outside the lock: it may block, or ask this file system itself.
    if (hook) {
        if (const std::optional<int> injected = hook(op, path, to))
            return FileError{*injected, path};
    }
    return fromSet;
}

FileResult<FileSystem::Info> FaultyFileSystem::info(const QString& path, Links links) const
{
    if (auto error = fault(Op::info, path))
        return *error;
    bool isUndated = false;
    {
        std::lock_guard lock(m_mutex);
        // The first match decides: a failure from failInfo hides an added folder, which hides
        // vanishing, which hides devices.
        if (const auto failing = m_infoFailures.constFind(path); failing != m_infoFailures.constEnd())
            return FileError{*failing, path};
        if (m_folders.contains(path))
            return Info{Info::Type::folder, {}, 0, {}};
        if (vanishing.contains(path))
            return Info{Info::Type::file, {}, 0, {}};
        if (devices.contains(path))
            return Info{Info::Type::other, {}, 0, {}};
        // Noted while the lock is held, since the date can be cleared only after the disk has
        // answered.
        isUndated = undated.contains(path);
    }
    FileResult<Info> result = LocalFileSystem::info(path, links);
    if (!result.ok() || !isUndated)
        return result;
    Info info = *result;
    info.modified = QDateTime();
    return info;
}

FileResult<FileSystem::Listing> FaultyFileSystem::listing(const QString& folder) const
{
    if (auto error = fault(Op::list, folder))
        return *error;
    {
        std::lock_guard lock(m_mutex);
        // Checked before the added folders, so failListing on a folder from addFolder makes it
        // unreadable while info still finds it.
        if (const auto failing = m_listingFailures.constFind(folder); failing != m_listingFailures.constEnd())
            return FileError{*failing, folder};
        if (const auto found = m_folders.constFind(folder); found != m_folders.constEnd())
            return Listing{*found, {}};
    }
    return LocalFileSystem::listing(folder);
}

FileResult<FileSystem::Contents> FaultyFileSystem::contents(const QString& folder) const
{
    return FileSystem::contents(folder);
}

FileResult<QByteArray> FaultyFileSystem::readAll(const QString& path) const
{
    // The three read methods share Op::read, so the counts do not tell them apart. A path in both
    // sets fails with ENOENT, because vanishing is listed first.
    if (auto error = fault(Op::read, path, {}, {{&vanishing, ENOENT}, {&unreadable, EACCES}}))
        return *error;
    return LocalFileSystem::readAll(path);
}

FileResult<QByteArray> FaultyFileSystem::readRange(const QString& path, qint64 offset, qint64 length) const
{
    if (auto error = fault(Op::read, path, {}, {{&vanishing, ENOENT}, {&unreadable, EACCES}}))
        return *error;
    return LocalFileSystem::readRange(path, offset, length);
}

FileResult<qint64> FaultyFileSystem::readRangeInto(const QString& path, qint64 offset, qint64 length,
                                                   char* into) const
{
    if (auto error = fault(Op::read, path, {}, {{&vanishing, ENOENT}, {&unreadable, EACCES}}))
        return *error;
    return LocalFileSystem::readRangeInto(path, offset, length, into);
}

FileResult<> FaultyFileSystem::writeAtomically(const QString& path, const QByteArray& data)
{
    // Leaves fault to the method it calls; asking here as well would count one write twice.
    return writePiecesAtomically(path, {QByteArrayView(data)});
}

FileResult<> FaultyFileSystem::writePiecesAtomically(const QString& path, const QList<QByteArrayView>& pieces)
{
    if (auto error = fault(Op::write, path, {}, {{&unwritable, ENOSPC}}))
        return *error;
    FileResult<> result = LocalFileSystem::writePiecesAtomically(path, pieces);
    // After one refused and one successful write, calls(Op::write, path) is 2 and writes(path) is
    // 1.
    if (result.ok()) {
        std::lock_guard lock(m_mutex);
        ++m_writes[path];
    }
    return result;
}

std::unique_ptr<FileSystem::AtomicWrite> FaultyFileSystem::beginAtomicWrite(const QString& path)
{
    // Passes the pieces to the real atomic write and asks fault only in commit, so a write that is
    // abandoned counts nowhere. It keeps a reference to the file system, which has to outlive it.
    class Write : public AtomicWrite {
      public:
        // The qualified call reaches the base class directly; a plain one would come back to this
        // override and recurse.
        Write(FaultyFileSystem& files, const QString& path)
            : m_files(files), m_path(path), m_local(files.LocalFileSystem::beginAtomicWrite(path))
        {
        }
        void append(QByteArrayView piece) override { m_local->append(piece); }
        bool holds(QByteArrayView bytes) const override { return m_local->holds(bytes); }
        FileResult<> commit() override
        {
            // On an injected failure the real commit does not run.
            if (auto error = m_files.fault(Op::write, m_path, {}, {{&m_files.unwritable, ENOSPC}}))
                return *error;
            FileResult<> result = m_local->commit();
            if (result.ok()) {
                std::lock_guard lock(m_files.m_mutex);
                ++m_files.m_writes[m_path];
            }
            return result;
        }

      private:
        FaultyFileSystem& m_files;
        QString m_path;
        std::unique_ptr<AtomicWrite> m_local;
    };
    return std::make_unique<Write>(*this, path);
}

FileResult<> FaultyFileSystem::createFolder(const QString& path)
{
    if (auto error = fault(Op::createFolder, path))
        return *error;
    return LocalFileSystem::createFolder(path);
}

FileResult<> FaultyFileSystem::copyItem(const QString& from, const QString& to)
{
    // The hook finds the copy already made when it is asked, and its errno replaces the real
    // result even if the copy itself failed.
    const FileResult<> result = LocalFileSystem::copyItem(from, to);
    if (auto error = fault(Op::copy, from, to))
        return *error;
    return result;
}

FileResult<> FaultyFileSystem::copyNewFile(const QString& from, const QString& to)
{
    const FileResult<> result = LocalFileSystem::copyNewFile(from, to);
    if (auto error = fault(Op::copyNewFile, from, to))
        return *error;
    return result;
}

FileResult<> FaultyFileSystem::moveNoReplace(const QString& from, const QString& to)
{
    if (auto error = fault(Op::move, from, to, {{&unmovable, EACCES}}))
        return *error;
    return LocalFileSystem::moveNoReplace(from, to);
}

FileResult<> FaultyFileSystem::removeFile(const QString& path)
{
    if (auto error = fault(Op::removeFile, path, {}, {{&unremovable, EPERM}}))
        return *error;
    return LocalFileSystem::removeFile(path);
}

FileResult<> FaultyFileSystem::removeItem(const QString& path)
{
    // Only the given path is looked up, so an unremovable file inside a folder does not stop the
    // folder's removal.
    if (auto error = fault(Op::removeItem, path, {}, {{&unremovable, EPERM}}))
        return *error;
    return LocalFileSystem::removeItem(path);
}

FileResult<> FaultyFileSystem::moveReplacing(const QString& from, const QString& to)
{
    // The unmovable set applies here as well as to moveNoReplace, and only the source is looked up
    // in it.
    if (auto error = fault(Op::moveReplacing, from, to, {{&unmovable, EACCES}}))
        return *error;
    return LocalFileSystem::moveReplacing(from, to);
}

FileResult<> FaultyFileSystem::linkAsBackup(const QString& existing, const QString& backup)
{
    // No path set covers linking, so only the hook can inject a failure. The call is counted under
    // the existing file, not the backup.
    if (auto error = fault(Op::link, existing, backup))
        return *error;
    return LocalFileSystem::linkAsBackup(existing, backup);
}

FileResult<> FaultyFileSystem::moveToTrash(const QString& path)
{
    if (auto error = fault(Op::trash, path))
        return *error;
    return LocalFileSystem::moveToTrash(path);
}

FileResult<> FaultyFileSystem::syncFolder(const QString& folder)
{
    // As with createFolder and moveToTrash, an injected failure can come only from the hook.
    if (auto error = fault(Op::syncFolder, folder))
        return *error;
    return LocalFileSystem::syncFolder(folder);
}
