/*
 * Finds out a program's version by running it and reading its banner, in a coroutine that suspends
 * while the child works. version looks in a table shared by all probes, runs the child under a
 * time limit when the entry is missing or outdated, and hands the output to parseVersion. A run
 * that ended is stored even if it gave no version; a timeout is not.
 */
#include "launching/RetroArchVersionProbe.h"

#include "launching/CoreResolver.h"
#include "launching/RetroArchLauncher.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>

namespace {

// More than any version banner; the rest of a chatty program's output is dropped.
constexpr qsizetype maxOutputBytes = 64 * 1024;

// Tells when a child is done: it exited, or it never started.
class ProcessEnd : public QObject {
    Q_OBJECT
  public:
    explicit ProcessEnd(QProcess& process)
    {
        connect(&process, &QProcess::finished, this, &ProcessEnd::ended);
        // A child that fails to start emits no finished signal. Other errors are passed over: a
        // crash is followed by finished, so ended would come twice.
        connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                emit ended();
        });
    }

  signals:
    void ended();
};

struct Answer {
    QDateTime modified;
    // Empty when the program named no version; that is kept as an answer too, so the program is
    // not run again until its file changes.
    std::optional<QString> version;
};

// By the executable's absolute path.
QHash<QString, Answer>& answers()
{
    static QHash<QString, Answer> known;
    return known;
}

} // namespace

RetroArchVersionProbe::RetroArchVersionProbe(std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), m_timeout(timeout)
{
}

RetroArchVersionProbe& RetroArchVersionProbe::shared()
{
    static RetroArchVersionProbe* probe = new RetroArchVersionProbe();
    return *probe;
}

QCoro::Task<std::optional<QString>> RetroArchVersionProbe::installedVersion()
{
    const std::optional<QString> executable = CoreResolver::resolveRetroArchExecutable();
    if (!executable)
        co_return std::nullopt;
    co_return co_await version(*executable);
}

// The path is taken by value because the coroutine can suspend and outlive the caller's string.
QCoro::Task<std::optional<QString>> RetroArchVersionProbe::version(QString executable)
{
    // An absolute path can never be read as an option by the child.
    const std::optional<QString> file = RetroArchLauncher::existingFilePath(executable);
    if (!file || !QFileInfo(*file).isExecutable())
        co_return std::nullopt;
    // Read before the run, so a file replaced meanwhile is stored with the older time and asked
    // again.
    const QDateTime modified = QFileInfo(*file).lastModified();
    if (const auto known = answers().constFind(*file);
        known != answers().constEnd() && known->modified == modified)
        co_return known->version;

    QProcess process;
    process.setProgram(*file);
    process.setArguments({QStringLiteral("--version")});
    // The banner may come on either stream; merged, both are read as standard output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessEnvironment(
        RetroArchLauncher::childEnvironment(QProcessEnvironment::systemEnvironment()));
    QByteArray output;
    connect(&process, &QProcess::readyReadStandardOutput, &process, [&process, &output] {
        const QByteArray chunk = process.readAllStandardOutput();
        // With 65000 bytes kept, a chunk of 1000 adds 536. Reading goes on past the limit so that
        // the child cannot block on a full pipe.
        output.append(chunk.left(maxOutputBytes - output.size()));
    });
    const ProcessEnd end(process);
    const std::chrono::milliseconds timeout = m_timeout;
    process.start(QIODevice::ReadOnly);
    // A start that failed at once has already emitted its signal, and waiting for it now would
    // last until the timeout.
    bool answered = process.state() == QProcess::NotRunning;
    if (!answered)
        answered = (co_await qCoro(&end, &ProcessEnd::ended, timeout)).has_value();
    if (!answered) {
        // A program that hangs is stopped; a slow machine may answer next time, so nothing is kept.
        process.kill();
        process.waitForFinished();
        co_return std::nullopt;
    }
    output.append(process.readAllStandardOutput().left(maxOutputBytes - output.size()));
    const std::optional<QString> found = parseVersion(QString::fromUtf8(output));
    answers().insert(*file, {modified, found});
    co_return found;
}

std::optional<QString> RetroArchVersionProbe::parseVersion(const QString& output)
{
    // At least one dotted part is required: "-- v1.9" gives "1.9", while "-- v2" gives nothing.
    static const QRegularExpression banner(QStringLiteral("--\\s*v(\\d+(?:\\.\\d+)+)\\b"));
    const QRegularExpressionMatch match = banner.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

#include "RetroArchVersionProbe.moc"
