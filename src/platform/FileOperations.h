#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// Outcome of one file operation: empty on success, else the system's description of the failure.
class FileResult {
  public:
    static FileResult success() { return {}; }
    static FileResult failure(const QString& description);

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

  private:
    QString m_error;
};

// The file-system operations the installers use, behind an interface so tests can make any step fail.
// Paths are absolute local paths. No operation follows a symbolic link at the path it is given.
class FileOperations {
  public:
    virtual ~FileOperations() = default;

    // Creates the folder and any missing parents; an existing folder is fine.
    virtual FileResult createFolder(const QString& path) = 0;
    // Whether anything (a dangling link included) exists at the path.
    virtual bool exists(const QString& path) = 0;
    // Copies a file, folder tree or link to a path that must not exist yet. Links are copied as links.
    virtual FileResult copyItem(const QString& from, const QString& to) = 0;
    // Renames within one file system; never replaces an existing item.
    virtual FileResult moveItem(const QString& from, const QString& to) = 0;
    // Removes a file, link or whole folder tree.
    virtual FileResult removeItem(const QString& path) = 0;
    // Every name in the folder, hidden ones included; nullopt when it cannot be listed.
    virtual std::optional<QStringList> listNames(const QString& folder) = 0;
    // The item's own modification time; nullopt when it cannot be read.
    virtual std::optional<QDateTime> modificationDate(const QString& path) = 0;
};
