// Trace lines held for a reader: when they go out, with a hand-driven flush timer; and a quiet
// child whose standard output is a pipe, whose line must reach the reader while it idles.
#include "core/TraceOutput.h"
#include "core/AppLog.h"
#include "support/ChildRole.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <cstdio>
#include <unistd.h>

namespace {

// The stream's buffer and what went out of it; the armed flushes run by hand.
struct FakeStream {
    QByteArray held;
    QByteArray out;
    QList<std::chrono::milliseconds> delays;
    QList<std::function<void()>> armed;

    TraceOutput::Seams seams()
    {
        return {[this](const QByteArray& line) { held += line; },
                [this] { out += std::exchange(held, QByteArray()); },
                [this](std::chrono::milliseconds delay, std::function<void()> task) {
                    delays.append(delay);
                    armed.append(std::move(task));
                }};
    }
    void runArmed()
    {
        for (const auto& task : std::exchange(armed, {}))
            task();
    }
};

const char quietLine[] = "a quiet program's last trace line";
// Only a child whose line never comes takes this long.
constexpr int boundMs = 30000;

} // namespace

TEST(TraceOutput, ABurstIsHeldUntilTheOneFlushItsFirstLineArmed)
{
    FakeStream stream;
    TraceOutput output(false, stream.seams());

    output.line("one");
    output.line("two");
    output.line("three");
    EXPECT_EQ(stream.out, QByteArray());
    EXPECT_EQ(stream.delays, QList<std::chrono::milliseconds>{TraceOutput::flushDelay});
    EXPECT_LE(TraceOutput::flushDelay, std::chrono::seconds(1));

    stream.runArmed();
    EXPECT_EQ(stream.out, QByteArray("one\ntwo\nthree\n"));

    // A line after the flush arms the next one.
    output.line("four");
    EXPECT_EQ(stream.out, QByteArray("one\ntwo\nthree\n"));
    ASSERT_EQ(stream.armed.size(), 1);
    stream.runArmed();
    EXPECT_EQ(stream.out, QByteArray("one\ntwo\nthree\nfour\n"));

    // A flush arms no other.
    EXPECT_TRUE(stream.armed.isEmpty());
}

TEST(TraceOutput, OnATerminalEachLineGoesOutAtOnce)
{
    FakeStream stream;
    TraceOutput output(true, stream.seams());

    output.line("one");
    EXPECT_EQ(stream.out, QByteArray("one\n"));
    output.line("two");
    EXPECT_EQ(stream.out, QByteArray("one\ntwo\n"));
    EXPECT_TRUE(stream.armed.isEmpty());
}

ZORVANE_CHILD_ROLE(WritesOneTraceLineThenIdles)
{
    consoleLine(QString::fromUtf8(quietLine));
    // Idles until the parent closes standard input; nothing here writes standard output out.
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    ::_exit(0);
}

TEST(TraceOutput, AQuietProgramsLineReachesAPipeWithoutAnExit)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ChildRole::variable), QStringLiteral("WritesOneTraceLineThenIdles"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();

    QByteArray output;
    const QDeadlineTimer deadline(boundMs);
    while (!output.contains(quietLine) && !deadline.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        output += child.readAllStandardOutput();
    }
    const bool running = child.state() == QProcess::Running;
    child.closeWriteChannel();
    if (!child.waitForFinished(boundMs))
        child.kill();
    EXPECT_TRUE(running) << "the child ended before its line came";
    EXPECT_TRUE(output.contains(quietLine)) << output.toStdString();
}
