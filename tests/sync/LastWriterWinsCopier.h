#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QString>

#include <random>

// A file sync tool of the simplest kind between two folders: a file changed on one side only is
// copied over the other; changed on both sides, the one with the newer modification time wins
// and the other change is lost (equal times: a coin decides). Copies keep their source's time.
// A folder that is not there (unplugged) is left out.
class LastWriterWinsCopier {
  public:
    LastWriterWinsCopier(QString a, QString b, std::mt19937& random)
        : m_a(std::move(a)), m_b(std::move(b)), m_random(random)
    {
    }

    void sync()
    {
        if (!QFileInfo(m_a).isDir() || !QFileInfo(m_b).isDir())
            return;
        for (const QString& name : files(m_a) + files(m_b)) {
            const QString pathA = m_a + QLatin1Char('/') + name;
            const QString pathB = m_b + QLatin1Char('/') + name;
            const QByteArray contentA = read(pathA);
            const QByteArray contentB = read(pathB);
            if (QFileInfo::exists(pathA) && QFileInfo::exists(pathB) && contentA == contentB) {
                m_seenA[name] = contentA;
                m_seenB[name] = contentB;
                continue;
            }
            if (!QFileInfo::exists(pathB) || winsA(name, pathA, pathB, contentA, contentB))
                copy(pathA, pathB);
            else
                copy(pathB, pathA);
            m_seenA[name] = m_seenB[name] = read(pathA);
        }
    }

  private:
    static QSet<QString> files(const QString& folder)
    {
        QSet<QString> names;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            names.insert(QDir(folder).relativeFilePath(it.next()));
        return names;
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void copy(const QString& from, const QString& to)
    {
        QDir().mkpath(QFileInfo(to).path());
        QFile target(to);
        target.open(QIODevice::WriteOnly | QIODevice::Truncate);
        target.write(read(from));
        target.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
    }
    bool winsA(const QString& name, const QString& pathA, const QString& pathB, const QByteArray& contentA,
               const QByteArray& contentB)
    {
        if (!QFileInfo::exists(pathA))
            return false;
        const bool changedA = contentA != m_seenA.value(name);
        const bool changedB = contentB != m_seenB.value(name);
        if (changedA != changedB)
            return changedA;
        const QDateTime timeA = QFileInfo(pathA).lastModified();
        const QDateTime timeB = QFileInfo(pathB).lastModified();
        if (timeA != timeB)
            return timeA > timeB;
        return std::bernoulli_distribution(0.5)(m_random);
    }

    QString m_a;
    QString m_b;
    std::mt19937& m_random;
    QHash<QString, QByteArray> m_seenA;
    QHash<QString, QByteArray> m_seenB;
};
