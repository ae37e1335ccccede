#pragma once

#include "support/GroupProcess.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <unistd.h>

// Runs the current test again in a copy of the test program started through wrappers (a private
// X server, a D-Bus session), with `marker` set in its environment so that the copy runs the test
// body itself. Fails the current test when the copy fails or does not end within `limit`. The
// wrappers and all they started end with the run.
inline void rerunCurrentTestInside(const QString& wrapper, const QStringList& wrapperArguments,
                                   const char* marker, const QProcessEnvironment& extra = {},
                                   std::chrono::milliseconds limit = hangBound(std::chrono::seconds(110)))
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    GroupProcess wrapped;
    wrapped.setProgram(wrapper);
    wrapped.setArguments(wrapperArguments + QStringList{QCoreApplication::applicationFilePath(),
                                                        QStringLiteral("--gtest_filter=%1.%2")
                                                            .arg(QString::fromUtf8(test->test_suite_name()),
                                                                 QString::fromUtf8(test->name()))});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    for (const QString& key : extra.keys())
        environment.insert(key, extra.value(key));
    wrapped.setProcessEnvironment(environment);
    wrapped.setProcessChannelMode(QProcess::MergedChannels);
    wrapped.start();
    ASSERT_TRUE(wrapped.waitForStarted()) << wrapped.errorString().toStdString();

    QByteArray output;
    const QDeadlineTimer deadline(limit);
    while (!wrapped.waitForFinished(100) && !deadline.hasExpired())
        output += wrapped.readAll();
    output += wrapped.readAll();
    if (wrapped.state() != QProcess::NotRunning) {
        wrapped.endGroup();
        FAIL() << "the wrapped run did not finish in time:\n" << output.toStdString();
    }
    EXPECT_TRUE(wrapped.exitStatus() == QProcess::NormalExit && wrapped.exitCode() == 0)
        << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Where xvfb-run starts looking for a free display: a number of this process's own keeps parallel
// test runs off each other's display.
inline QString firstDisplayToTry()
{
    return QString::number(100 + ::getpid() % 800);
}

// Runs the current test again under a private D-Bus session and X server
// ("dbus-run-session -- xvfb-run -a"). A program on an X server without a session bus address
// would start a bus of its own that nothing ends; this one ends with the run.
inline void
rerunCurrentTestInsideSessionAndXvfb(const char* marker, const QProcessEnvironment& extra = {},
                                     std::chrono::milliseconds limit = hangBound(std::chrono::seconds(110)))
{
    rerunCurrentTestInside(QStringLiteral("dbus-run-session"),
                           {QStringLiteral("--"), QStringLiteral("xvfb-run"), QStringLiteral("-a"),
                            QStringLiteral("-n"), firstDisplayToTry(), QStringLiteral("-s"),
                            QStringLiteral("-screen 0 1600x1000x24")},
                           marker, extra, limit);
}
