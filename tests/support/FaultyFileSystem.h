#pragma once

#include "platform/LocalFileSystem.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>

// The real disk with chosen calls failing the way a missing permission, a full disk or an
// unplugged volume would (tests run as root, so chmod proves nothing), folders that exist only
// in the test (such as a mount point under /media), and a count of the calls. Safe to share
// between threads.
class FaultyFileSystem : public LocalFileSystem {
  public:
    enum class Op {
        info,
        list,
        read,
        write,
        createFolder,
        copy,
        copyNewFile,
        move,
        moveReplacing,
        link,
        trash,
        syncFolder,
        removeFile,
        removeItem
    };
    // Asked before every call (`to` is empty for calls on one path): the errno the call fails
    // with, or nullopt to run it. A copy runs before it fails, so that a partial copy stays
    // behind as a real failure would leave it.
    using Fault = std::function<std::optional<int>(Op, const QString& path, const QString& to)>;

    explicit FaultyFileSystem(Fault fault = {}) : m_fault(std::move(fault)) {}

    // Failures by path.
    QSet<QString> unreadable;  // readAll and the range reads fail with EACCES
    QSet<QString> unwritable;  // atomic writes fail with ENOSPC
    QSet<QString> unmovable;   // moveNoReplace from the path fails with EACCES
    QSet<QString> unremovable; // removeFile and removeItem fail with EPERM
    QSet<QString> vanishing;   // info finds a file, readAll finds none (gone in between)
    QSet<QString> undated;     // info without a modification date
    // Device nodes (making one needs root): info finds an item that is no file, folder or link.
    QSet<QString> devices;

    // info (links followed or not) fails with `code`.
    void failInfo(const QString& path, int code);
    void failListing(const QString& path, int code);
    // A folder that exists only here, holding the given names.
    void addFolder(const QString& path, const QStringList& names = {});

    // Calls made, failed ones included: for one path, or for all.
    int calls(Op op, const QString& path) const;
    int calls(Op op) const;
    // Atomic writes that succeeded: for one path, or for all.
    int writes(const QString& path) const;
    int writes() const;

    FileResult<Info> info(const QString& path, Links links) const override;
    FileResult<Listing> listing(const QString& folder) const override;
    // Through `listing` and `info`, so that their faults show.
    FileResult<Contents> contents(const QString& folder) const override;
    FileResult<QByteArray> readAll(const QString& path) const override;
    FileResult<QByteArray> readRange(const QString& path, qint64 offset, qint64 length) const override;
    FileResult<qint64> readRangeInto(const QString& path, qint64 offset, qint64 length,
                                     char* into) const override;
    FileResult<> writeAtomically(const QString& path, const QByteArray& data) override;
    FileResult<> writePiecesAtomically(const QString& path, const QList<QByteArrayView>& pieces) override;
    // The write's call is made, and counted, when it is committed.
    std::unique_ptr<AtomicWrite> beginAtomicWrite(const QString& path) override;
    FileResult<> createFolder(const QString& path) override;
    FileResult<> copyItem(const QString& from, const QString& to) override;
    FileResult<> copyNewFile(const QString& from, const QString& to) override;
    FileResult<> moveNoReplace(const QString& from, const QString& to) override;
    FileResult<> moveReplacing(const QString& from, const QString& to) override;
    FileResult<> linkAsBackup(const QString& existing, const QString& backup) override;
    FileResult<> moveToTrash(const QString& path) override;
    FileResult<> syncFolder(const QString& folder) override;
    FileResult<> removeFile(const QString& path) override;
    FileResult<> removeItem(const QString& path) override;

  private:
    struct Listed {
        const QSet<QString>* paths;
        int code;
    };
    // Counts the call and returns its injected failure, if any: the hook's first, then that of
    // the first set listing the path.
    std::optional<FileError> fault(Op op, const QString& path, const QString& to = {},
                                   std::initializer_list<Listed> listed = {}) const;

    Fault m_fault;
    mutable std::mutex m_mutex;
    QHash<QString, int> m_infoFailures;
    QHash<QString, int> m_listingFailures;
    QHash<QString, QStringList> m_folders;
    mutable QHash<Op, QHash<QString, int>> m_calls;
    QHash<QString, int> m_writes;
};
