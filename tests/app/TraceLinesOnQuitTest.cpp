// Trace lines are buffered when standard output is not a terminal; none may be lost on a quit
// signal. The program's own quit path runs in a child of the test binary whose standard output is
// a pipe: several threads write trace lines, the child says so on standard error, gets SIGTERM,
// and every line written before the signal must be on its standard output, in each thread's
// order, also when a quit handler never returns and the child has to be killed.
#include "app/ZorvaneProgram.h"
#include "core/AppLog.h"
#include "platform/QuitSignals.h"
#include "support/ChildRole.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

const char* const quitVariable = "ZORVANE_TRACE_QUIT";
const char readyLine[] = "TRACE-LINES-WRITTEN";

// Several times the buffer, so that a part is out and a part is still held at the signal.
constexpr int writers = 4; // the GUI thread and three others
constexpr int linesPerWriter = 2500;

// Only a child that fails takes this long.
constexpr int boundMs = 30000;

enum class Quit { ends, handlerNeverReturns };

struct Case {
    const char* name;
    Quit quit;
};

const Case cases[] = {{"QuitEnds", Quit::ends}, {"QuitHandlerNeverReturns", Quit::handlerNeverReturns}};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

QString traceLine(int writer, int index)
{
    return QStringLiteral("trace line %1 of writer %2 ✅").arg(index).arg(writer);
}

void writeLines(int writer)
{
    for (int i = 0; i < linesPerWriter; ++i)
        consoleLine(traceLine(writer, i));
}

} // namespace

ZORVANE_CHILD_ROLE(WritesTraceLinesUntilQuit)
{
    QuitSignals::install();
    if (qEnvironmentVariable(quitVariable) == QLatin1String(cases[1].name))
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            // A save that never ends: the test kills the child.
            std::promise<void> never;
            never.get_future().wait();
        });
    std::vector<std::thread> threads;
    for (int writer = 1; writer < writers; ++writer)
        threads.emplace_back(writeLines, writer);
    writeLines(0);
    for (std::thread& thread : threads)
        thread.join();
    // Standard error is unbuffered: nothing here writes standard output out.
    std::fprintf(stderr, "%s\t%lld\n", readyLine, static_cast<long long>(::getpid()));
    ZorvaneProgram::runUntilQuit();
}

class TraceLinesOnQuit : public ::testing::TestWithParam<Case> {};

TEST_P(TraceLinesOnQuit, EveryLineWrittenBeforeTheSignalIsOnStandardOutput)
{
    const Case& c = GetParam();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ChildRole::variable), QStringLiteral("WritesTraceLinesUntilQuit"));
    environment.insert(QLatin1String(quitVariable), QLatin1String(c.name));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();

    QByteArray output;
    QByteArray errors;
    const QDeadlineTimer readyDeadline(boundMs);
    qsizetype at = -1;
    while (((at = errors.indexOf(readyLine)) < 0 || errors.indexOf('\n', at) < 0) &&
           !readyDeadline.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(50);
        output += child.readAllStandardOutput();
        errors += child.readAllStandardError();
    }
    if (at < 0 || errors.indexOf('\n', at) < 0) {
        child.kill();
        child.waitForFinished();
        FAIL() << "the child never wrote its lines:\n" << errors.toStdString();
    }
    const pid_t pid = pid_t(errors.mid(at, errors.indexOf('\n', at) - at).split('\t').value(1).toLongLong());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);

    // Lines of one writer end with this one's; standard output then holds all of them.
    qsizetype expectedBytes = 0;
    for (int writer = 0; writer < writers; ++writer)
        for (int i = 0; i < linesPerWriter; ++i)
            expectedBytes += traceLine(writer, i).toUtf8().size() + 1;
    if (c.quit == Quit::ends) {
        const bool ended = child.waitForFinished(boundMs);
        if (!ended)
            child.kill();
        ASSERT_TRUE(ended) << "still running " << boundMs << " ms after SIGTERM";
        EXPECT_EQ(child.exitCode(), 0);
    } else {
        const QDeadlineTimer deadline(boundMs);
        while (output.size() + child.bytesAvailable() < expectedBytes && !deadline.hasExpired() &&
               child.state() == QProcess::Running)
            child.waitForReadyRead(50);
        child.kill();
        child.waitForFinished();
    }
    output += child.readAllStandardOutput();

    std::vector<QList<int>> indexes(writers);
    for (const QByteArray& line : output.split('\n')) {
        const QString text = QString::fromUtf8(line);
        const QStringList words = text.split(QLatin1Char(' '));
        if (words.size() != 7 || words[0] != QLatin1String("trace"))
            continue;
        const int writer = words[5].toInt();
        ASSERT_TRUE(writer >= 0 && writer < writers) << line.toStdString();
        ASSERT_EQ(text, traceLine(writer, words[2].toInt()));
        indexes[std::size_t(writer)].append(words[2].toInt());
    }
    QList<int> all;
    for (int i = 0; i < linesPerWriter; ++i)
        all.append(i);
    for (int writer = 0; writer < writers; ++writer)
        EXPECT_EQ(indexes[std::size_t(writer)], all) << "writer " << writer;
}

INSTANTIATE_TEST_SUITE_P(Quits, TraceLinesOnQuit, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });
