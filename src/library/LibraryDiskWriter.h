#pragma once

#include "core/Game.h"
#include "library/LibraryBackupPolicy.h"
#include "library/LibraryFileIdentity.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Result of one guarded write of the library file.
struct LibrarySaveOutcome {
    bool written = false;
    bool refused = false; // an empty list would have replaced a library holding games
};

// One guarded write of "Library.json" with its snapshot and logging; the portable copy of the
// list is made on a thread of its own meanwhile, and put in place once the write changed the
// library file. Any thread; the first successful write of the process is the session's first.
namespace LibraryDiskWriter {

// A list made by a splice (see LibrarySplice) from the list that the file with identity `file`
// held exactly, `size` games, with no edit since.
struct SplicedFile {
    LibraryFileIdentity file;
    qsizetype size = 0;
    QList<qsizetype> dropped;
    QList<qsizetype> at;
};

// While it lives, a write of the very list `games` on this thread knows it as `spliced` tells:
// the games the splice kept are not read again to find their text in that file.
class SplicedWrite {
  public:
    SplicedWrite(const QList<Game>& games, const SplicedFile& spliced);
    SplicedWrite(const SplicedWrite&) = delete;
    SplicedWrite& operator=(const SplicedWrite&) = delete;
    ~SplicedWrite();
};

const LibraryBackupPolicy& backupPolicy();

LibrarySaveOutcome write(const QList<Game>& games, const QString& libraryPath,
                         const QString& backupsDirectory,
                         const QDateTime& now = QDateTime::currentDateTime());

// A read found the file at `libraryPath`, unchanged while read, holding `count` games: while it
// keeps `identity`, the next write need not decode it again to know that.
void noteRead(const QString& libraryPath, const LibraryFileIdentity& identity, qint64 count);

// Reads the layout an earlier start stored for the file the last read found, when it describes
// that file, so the next write need not read it first. Any thread, ahead of a write.
void readStoredLayoutAhead();

// Returns once the portable copies of the writes so far are on disk.
void finishPortableCopy();

// Forgets whether this process has written the library (tests).
void resetSessionForTesting();

} // namespace LibraryDiskWriter
