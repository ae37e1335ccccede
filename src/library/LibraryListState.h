#pragma once

#include "library/LibraryFileIdentity.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// What the load, the rescan and the saves share about the game list and its file. Both
// coroutines suspend while others run, so each reads these afresh after every wait.
//
// Owner: `GameLibraryManager` holds the one instance and hands it to its parts; everything
// runs on the GUI thread. Who writes what:
// - the list version: the store, on every change of the list;
// - the disk state: the store after a write that reached the disk, the loader after a read;
// - refreshing: the loader, for the length of one load.
class LibraryListState {
  public:
    // The library file as this process last read or wrote it, and the list it then held.
    // `exact`: the file's text is that list's encoding (a write, or a load that changed nothing).
    struct DiskState {
        LibraryFileIdentity file;
        quint64 listVersion = 0;
        bool exact = true;
    };

    quint64 listVersion() const { return m_listVersion; }
    void advanceListVersion() { ++m_listVersion; }

    void recordDiskState(const LibraryFileIdentity& file, quint64 listVersion, bool exact = true)
    {
        m_diskState = DiskState{file, listVersion, exact};
    }
    // True when the file at `path` is the one last read or written and the list has not
    // changed since.
    bool diskHoldsCurrentList(const QString& path) const;
    // True, further, when the file's text is exactly the current list's: a save would change nothing.
    bool diskHoldsExactlyCurrentList(const QString& path) const
    {
        return diskHoldsCurrentList(path) && m_diskState->exact;
    }

    bool isRefreshing() const { return m_refreshing; }
    // False when a load runs already.
    bool beginRefresh();
    void endRefresh() { m_refreshing = false; }

  private:
    quint64 m_listVersion = 0; // counts changes of the game list
    std::optional<DiskState> m_diskState;
    bool m_refreshing = false;
};
