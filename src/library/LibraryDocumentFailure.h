#pragma once

#include <QString>
#include <QtGlobal>

// Why an export of the library document wrote nothing, or an import read no games. `detail` is
// the system's, encoder's or parser's own text (English), shown after the user's message.
struct LibraryDocumentFailure {
    enum class Kind {
        nameHasNul,  // export: the chosen name holds a NUL character
        nameTooLong, // export: the chosen name takes more bytes than a folder keeps
        notAFile,    // export: a folder, pipe, device or socket is at the path
        cannotWrite, // export: encoding or writing failed
        cannotRead,  // import: the file could not be read
        blank,       // import: the file holds nothing but white space
        damaged,     // import: the text is not JSON from `line` on
        notALibrary, // import: JSON, but not a list of games
        badRecord,   // import: a list whose element `record` is no game
    };

    Kind kind = Kind::cannotWrite;
    QString detail;
    qint64 line = 0;      // (damaged) counted from 1
    qint64 record = 0;    // (badRecord) counted from 1
    qint64 nameBytes = 0; // (nameTooLong)

    friend bool operator==(const LibraryDocumentFailure&, const LibraryDocumentFailure&) = default;
};
