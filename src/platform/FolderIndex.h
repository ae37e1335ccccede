#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One folder's real listing, indexed by name ignoring letter case. Linux file systems tell letter
// case apart, but media and system folder names are matched as on a case-insensitive one: the
// exact name wins, otherwise the first variant in code-point order, and the on-disk name is what
// the caller gets back.
class FolderIndex {
  public:
    struct Entry {
        QString name;
        bool isDirectory = false; // symbolic links followed
    };
    enum class Kind { any, file, directory };
    // A folder's entries (hidden ones included, broken links left out), or nullopt when it cannot
    // be listed.
    using Lister = std::function<std::optional<QList<Entry>>(const QString& path)>;

    // The real listing of `path` through the file system.
    static std::optional<QList<Entry>> listFolder(const QString& path);
    // Indexes `path` with `lister`. A folder that cannot be listed still answers exact names, by
    // asking the file system for each one.
    static FolderIndex open(const QString& path, const Lister& lister = listFolder);

    const QString& path() const { return m_path; }
    // The on-disk name matching `name` of the given kind, or nullopt.
    std::optional<QString> find(const QString& name, Kind kind = Kind::any) const;
    // The sub-folders' names in code-point order; none when the folder could not be listed.
    QStringList directories() const;

    // Code-point order of two strings (UTF-16 code-unit order differs above the surrogates).
    static bool codePointLess(const QString& a, const QString& b);

  private:
    static bool matches(const Entry& entry, Kind kind);

    QString m_path;
    bool m_listed = false;
    QList<Entry> m_entries;
    QHash<QString, QList<qsizetype>> m_byFoldedName; // each list in code-point order of the names
};
