#pragma once

#include "library/LibraryFileIdentity.h"
#include "library/LibraryJsonFile.h"
#include "library/RecordFingerprint.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

// Where each game's text lies in a library file this program wrote, with the print of the game
// written there: a later write takes the text of every game whose print is unchanged from that
// file instead of encoding it again. The file is "[\n", the games' texts joined by ",\n", then
// "\n]\n" ("[\n]\n" for no games), so the texts' lengths give every place. It describes the file
// only while its content is unchanged (same device, inode, size and modification time).
class LibraryFileLayout {
  public:
    // Nothing when the lengths do not add up to the file's size.
    static std::optional<LibraryFileLayout> of(QString libraryPath, const LibraryFileIdentity& file,
                                               std::vector<RecordFingerprint> prints,
                                               const std::vector<qint32>& sizes);

    // "Library.layout" in the program's cache folder.
    static QString defaultPath();
    // The layout stored at `path`, when it is whole and of this program's format.
    static std::optional<LibraryFileLayout> read(const QString& path);
    // Stores the layout at `path` (replaced whole, not flushed: a torn file fails its checksum and
    // is not read); false when it could not be written.
    bool write(const QString& path) const;

    // Whether this describes the file at `libraryPath` while it has identity `now`.
    bool describes(const QString& libraryPath, const std::optional<LibraryFileIdentity>& now) const;

    // For each game with print `prints[i]`, where the same game's text lies in the file; games
    // whose text is not there get none.
    std::vector<LibraryJsonFile::EarlierText::Range>
    rangesOf(const std::vector<RecordFingerprint>& prints) const;

    // The prints of the list made from the file's list by dropping the games at `dropped` and
    // putting games whose prints are `fresh` at `at` (ascending places, as LibrarySplice holds
    // them): the other games' prints are the file's. Nothing when the places do not fit it.
    std::optional<std::vector<RecordFingerprint>>
    printsAfterSplice(const QList<qsizetype>& dropped, const QList<qsizetype>& at,
                      const std::vector<RecordFingerprint>& fresh) const;

    const QString& libraryPath() const { return m_libraryPath; }
    const LibraryFileIdentity& file() const { return m_file; }
    qsizetype count() const { return qsizetype(m_prints.size()); }

  private:
    LibraryFileLayout() = default;

    QString m_libraryPath;
    LibraryFileIdentity m_file;
    std::vector<RecordFingerprint> m_prints;
    std::vector<qint64> m_offsets; // where each game's text starts
    std::vector<qint32> m_sizes;
};
