#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The file-system questions the library and the catalogue ask over and over: does a path
// exist, what is its canonical form, what does a folder hold. The first two answers are
// remembered until a (debounced) clear. One instance is shared; every member may be called
// from any thread (one mutex guards the caches).
class FileSystemActor {
  public:
    // Runs `task` once, `delay` from now.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

    // The names in one folder ("." and ".." left out), or the errno of the failed read.
    struct FolderRead {
        QStringList names;
        int error = 0;
    };
    using FolderReader = std::function<FolderRead(const QString& folder)>;

    struct ListError {
        QString path; // the folder that could not be read
        int code = 0; // its errno
    };
    struct Listing {
        QStringList paths;
        std::optional<ListError> error; // set: the whole listing failed and `paths` is empty
    };

    static FileSystemActor& shared();

    explicit FileSystemActor(Scheduler scheduler = timerScheduler(), FolderReader reader = readFolder);
    FileSystemActor(const FileSystemActor&) = delete;
    FileSystemActor& operator=(const FileSystemActor&) = delete;

    // Whether something exists at the path (a link counts by its target). Remembered per
    // path text, a "no" included.
    bool fileExists(const QString& path);
    // The absolute path without "." and ".." and with symbolic links resolved as far as the
    // path exists. Remembered per path text.
    QString canonicalizePath(const QString& path);
    // Whether the path's last component is a symbolic link. Never remembered.
    bool isSymbolicLink(const QString& path) const;
    // The names of the symbolic links in the folder, read in one listing; nullopt when the
    // folder cannot be read. Never remembered.
    std::optional<QSet<QString>> symbolicLinksIn(const QString& folder) const;
    // The folder's entries, hidden ones included, in the order the folder gives them; entries
    // that do not exist (broken links) are left out. Recursive: every folder is replaced by its
    // own entries, and each real folder (device and inode) is entered once, so links that
    // loop back end. Reads no cache.
    Listing listContents(const QString& folder, bool recursive) const;
    // Empties both caches `delay` after the last of a burst of calls.
    void clearCachesDebounced(std::chrono::milliseconds delay);
    // Resolves the ROM root's bookmark and lists the root once, to warm the disk; every
    // failure is ignored.
    void preloadCanonicalCache();

    // The application's timers: the task runs on the application's thread.
    static Scheduler timerScheduler();
    static FolderRead readFolder(const QString& folder);

  private:
    struct State;
    std::shared_ptr<State> m_state;
    Scheduler m_scheduler;
    FolderReader m_reader;
};
