/*
 * Creates folders, files and symbolic links below one temporary directory and returns their full
 * paths, making parent folders first where needed. The directory lives as long as the object.
 */
#include "TempTree.h"

#include "support/RemoveTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

TempTree::TempTree() : m_dir(QDir::tempPath() + QStringLiteral("/zorvane-tree-XXXXXX")) {}

TempTree::~TempTree()
{
    // Runs while m_dir still holds the path; its own destructor follows this body.
    removeTree(m_dir.path());
}

QString TempTree::mkdir(const QString& relative) const
{
    QDir().mkpath(path(relative));
    return path(relative);
}

QString TempTree::file(const QString& relative, const QByteArray& data) const
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile out(full);
    if (out.open(QIODevice::WriteOnly))
        out.write(data);
    return full;
}

QString TempTree::link(const QString& relative, const QString& target) const
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(full).constData());
    return full;
}
