#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A throw-away folder tree for file-system tests; paths are relative to its root.
class TempTree {
  public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

    QString mkdir(const QString& relative) const;
    // Creates the file (and its folders) with the given contents.
    QString file(const QString& relative, const QByteArray& data = "rom") const;
    // A symbolic link at `relative` pointing to `target` (kept as given: relative or absolute).
    QString link(const QString& relative, const QString& target) const;

  private:
    QTemporaryDir m_dir;
};
