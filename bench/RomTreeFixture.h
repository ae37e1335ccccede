#pragma once

// A large ROM root for the scan benchmarks, the time `find` takes to walk it, and the
// throw-away home they all run in.
#include "scanning/ROMScanner.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace RomTreeFixture {

// Decomposed accents, bracketed tags and periods inside the name.
inline QString oddName(int i)
{
    switch (i % 4) {
    case 0:
        return QStringLiteral("Poke\u0301mon Aventure\u0300 %1 (Europe) (Rev 1)").arg(i);
    case 1:
        return QStringLiteral("Dr. Mario v1.%1 [!] [b2]").arg(i);
    case 2:
        return QStringLiteral("Super_Game_%1 (USA, Europe) (En,Fr,De)").arg(i);
    default:
        return QStringLiteral("st. e\u0301tienne.%1.final (Japan)").arg(i);
    }
}

// The i-th ROM: in the system folders in turn, with that system's first extension.
inline QString romPath(const QString& root, int i)
{
    const QList<SystemEntry>& systems = ROMScanner::systemTable();
    const SystemEntry& system = systems[i % systems.size()];
    return root + QLatin1Char('/') + system.folder + QLatin1Char('/') + oddName(i) + QLatin1Char('.') +
           system.extensions.first();
}

inline void writeRom(const QString& root, int i)
{
    QFile file(romPath(root, i));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::number(i));
}

// ROMs 0 to count - 1, a few bytes each.
inline void writeTree(const QString& root, int count)
{
    const QList<SystemEntry>& systems = ROMScanner::systemTable();
    for (const SystemEntry& system : systems)
        QDir().mkpath(root + QLatin1Char('/') + system.folder);
    for (int i = 0; i < count; ++i)
        writeRom(root, i);
}

inline double processorSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
    double wall = 1e9;
    double processor = 1e9;

    void keepBest(const Timing& other)
    {
        wall = std::min(wall, other.wall);
        processor = std::min(processor, other.processor);
    }
};

// `find ROOT -type f | wc -l`: the walk alone, lines counted here instead of by wc.
inline Timing findTiming(const QString& root)
{
    const double childrenBefore = processorSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.start(QStringLiteral("/usr/bin/find"), {root, QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    benchmark::DoNotOptimize(find.readAllStandardOutput().count('\n'));
    return {timer.nsecsElapsed() / 1e9, processorSeconds(RUSAGE_CHILDREN) - childrenBefore};
}

// Sends standard output to /dev/null while it lives: building thousands of new records
// traces every cover search there, and that is set-up, not what is measured.
class QuietStdout {
  public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        m_devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(m_devNull, STDOUT_FILENO);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        ::close(m_devNull);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int m_saved = -1;
    int m_devNull = -1;
};

// Never the real home: preferences and caches go to a folder that lives as long as the program.
// Returns that folder.
inline QString useThrowAwayHome()
{
    static QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    return home.path();
}

} // namespace RomTreeFixture
