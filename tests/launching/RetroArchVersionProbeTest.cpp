/*
 * Runs small shell scripts in place of RetroArch and checks what version the probe gets from them,
 * how long it waits, and when it asks again. Each script first adds a line to one runs file, so a
 * test can tell a kept answer from a fresh run by counting lines. The probe's calls are tasks: a
 * test starts one, processes events until it is done, and then reads its value. One test parses
 * text without starting a program, and the last asks the real RetroArch if it is installed.
 */
#include "launching/RetroArchVersionProbe.h"
#include "launching/CoreResolver.h"
#include "support/PrivateHomeTest.h"
#include "support/RequireReal.h"
#include "support/TaskRunner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Short enough that a hanging program costs the test little, long enough for a loaded machine to
// start a shell script.
constexpr std::chrono::milliseconds scaledTimeout = 1500ms;

class RetroArchVersionProbeTest : public PrivateHomeTest {
  protected:
    // A shell script standing in for RetroArch; every run adds a line to runs().
    QString script(const QString& name, const QString& body)
    {
        // Calling this again with the same name overwrites the file at the same path, which is how
        // tests change a program. The name may hold spaces or begin with a dash.
        const QString file = path(QStringLiteral("bin/") + name);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // The run is recorded before the body, so it counts even when the body exits early or
        // replaces the shell with exec. Both placeholders are filled in one call, so text in the
        // path is not itself taken for a placeholder.
        out.write(QStringLiteral("#!/bin/sh\necho run >> '%1'\n%2\n").arg(runsFile(), body).toUtf8());
        out.close();
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
        return file;
    }
    QString runsFile() const { return path(QStringLiteral("runs")); }
    int runs() const
    {
        QFile in(runsFile());
        // No file means that no script has run yet, which counts as 0.
        return in.open(QIODevice::ReadOnly) ? int(in.readAll().count('\n')) : 0;
    }

    static std::optional<QString> probe(RetroArchVersionProbe& probe, const QString& executable)
    {
        const auto outcome = startTask(probe.version(executable));
        EXPECT_TRUE(processEventsUntil([&] { return outcome->done; }));
        // The value is an optional inside an optional. This flattens it, so a task without a value
        // looks like a program without a version; the check on done above tells an unfinished task
        // apart.
        return outcome->value.value_or(std::nullopt);
    }
};

// The second line carries another dotted number, 12.2.0, which must not be taken for the version.
// The text holds no single quote, so tests can put it between single quotes in a shell script.
const QString banner = QStringLiteral("RetroArch: Frontend for libretro -- v1.14.0 -- b2ceb50 --\n"
                                      "Compiler: GCC (12.2.0) 64-bit Built: Jan 13 2023\n");

TEST(RetroArchVersionParse, ReadsTheVersionFromTheBanner)
{
    struct Case {
        QString output;
        std::optional<QString> version;
    };
    // A version needs the dashes, the v and at least two numbers: "-- v1 --" gives nothing, while
    // "v1.9" at the very end of the output is enough. A suffix such as "-git" is cut off.
    const QList<Case> cases = {
        {banner, QStringLiteral("1.14.0")},
        {QStringLiteral("RetroArch -- v1.19.1-git -- abc --"), QStringLiteral("1.19.1")},
        {QStringLiteral("RetroArch: Frontend for libretro -- v1.9"), QStringLiteral("1.9")},
        {QStringLiteral("Version 1.14.0"), std::nullopt},
        {QStringLiteral("-- v1 --"), std::nullopt},
        {QStringLiteral("-- version --"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RetroArchVersionProbe::parseVersion(c.output), c.version) << c.output.toStdString();
}

TEST_F(RetroArchVersionProbeTest, RunsTheProgramWithOnlyTheVersionOption)
{
    struct Case {
        const char* name;
        QString body;
        std::optional<QString> version;
    };
    // The version counts whether it comes on standard output or standard error, and even when the
    // program exits with 3. Only the text decides.
    const QList<Case> cases = {
        {"banner", QStringLiteral("printf '%s' '") + banner + QStringLiteral("'"), QStringLiteral("1.14.0")},
        {"banner on stderr", QStringLiteral("printf '%s' '") + banner + QStringLiteral("' >&2"),
         QStringLiteral("1.14.0")},
        {"banner then a failure", QStringLiteral("printf '%s' '") + banner + QStringLiteral("'; exit 3"),
         QStringLiteral("1.14.0")},
        {"no output", QStringLiteral("exit 0"), std::nullopt},
        {"other output", QStringLiteral("echo 'usage: retroarch [options]'"), std::nullopt},
    };
    RetroArchVersionProbe versions(scaledTimeout);
    for (const Case& c : cases) {
        const QString args = path(QStringLiteral("args-") + QLatin1String(c.name));
        // The arguments are recorded before the body runs, so a body that exits cannot skip it.
        // Each argument gets its own line, so a file of exactly "--version\n" proves there was one
        // argument and no other. The case's body is appended after arg(), which therefore leaves
        // it untouched.
        const QString file = script(QLatin1String(c.name),
                                    QStringLiteral("printf '%s\\n' \"$@\" > '%1'\n").arg(args) + c.body);
        EXPECT_EQ(probe(versions, file), c.version) << c.name;
        QFile recorded(args);
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(recorded.readAll(), QByteArray("--version\n")) << c.name;
    }
}

TEST_F(RetroArchVersionProbeTest, WhatCannotRunGivesNoVersion)
{
    // This file holds a valid banner but never gets the execute permission, so a version from it
    // would mean that it was run some other way. It also lacks the line that adds to runs().
    const QString plain = path(QStringLiteral("bin/plain"));
    QDir().mkpath(path(QStringLiteral("bin")));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho '-- v1.14.0 --'\n");
    file.close();
    const QString dashed = script(QStringLiteral("-v"), QStringLiteral("echo '-- v1.14.0 --'"));

    RetroArchVersionProbe versions(scaledTimeout);
    EXPECT_EQ(probe(versions, plain), std::nullopt) << "not executable";
    EXPECT_EQ(probe(versions, path(QStringLiteral("bin/missing"))), std::nullopt);
    EXPECT_EQ(probe(versions, path(QStringLiteral("bin"))), std::nullopt) << "a folder";
    EXPECT_EQ(probe(versions, QString()), std::nullopt);
    // A relative name that looks like an option still runs as a program.
    const QString before = QDir::currentPath();
    // The working directory belongs to the whole process, so it is put back right after the probe.
    // EXPECT_EQ does not leave the function, so that happens even when the check fails.
    QDir::setCurrent(path(QStringLiteral("bin")));
    EXPECT_EQ(probe(versions, QStringLiteral("-v")), QStringLiteral("1.14.0"));
    QDir::setCurrent(before);
    EXPECT_EQ(runs(), 1) << dashed.toStdString();
}

// Whether a process with exactly these arguments runs.
bool running(const QByteArray& commandLine)
{
    // On Linux each process has a folder under /proc named by its number; the pattern skips the
    // other entries.
    const QStringList ids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& id : ids) {
        QFile cmdline(QStringLiteral("/proc/") + id + QStringLiteral("/cmdline"));
        // The kernel ends each argument in cmdline with a zero byte, so the caller must pass those
        // bytes too. A process that ends after the listing cannot be opened and is passed over.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll() == commandLine)
            return true;
    }
    return false;
}

TEST_F(RetroArchVersionProbeTest, AProgramThatHangsIsStoppedAtTheTimeOutAndAskedAgainNextTime)
{
    // An unusual duration names this test's sleeper among the machine's processes.
    const QString file = script(QStringLiteral("hangs"), QStringLiteral("exec sleep 29.4217"));
    const QDateTime modified = QFileInfo(file).lastModified();
    RetroArchVersionProbe versions(200ms);
    EXPECT_EQ(probe(versions, file), std::nullopt);
    // The literal is split because "\0" followed by "2" would be read as one octal escape. The
    // length is given because the bytes include zeros: 5 + 1 + 7 + 1 = 14.
    EXPECT_FALSE(running(QByteArray("sleep\0"
                                    "29.4217\0",
                                    14)))
        << "the hanging program was left running";

    // A time-out may be the machine's fault: the same program (same modification time) is asked again.
    script(QStringLiteral("hangs"), QStringLiteral("echo '-- v1.14.0 --'"));
    // Writing the new script changed its modification time, so the old time is set back
    // afterwards. ReadWrite is used because it opens the file without emptying it.
    QFile same(file);
    ASSERT_TRUE(same.open(QIODevice::ReadWrite));
    ASSERT_TRUE(same.setFileTime(modified, QFileDevice::FileModificationTime));
    same.close();
    // Answers are shared between probe objects, so a new object alone would not hide a kept empty
    // answer from the time-out. Version 1.14.0 here shows that none was kept.
    RetroArchVersionProbe patient(scaledTimeout);
    EXPECT_EQ(probe(patient, file), QStringLiteral("1.14.0"));
}

TEST_F(RetroArchVersionProbeTest, AnAnswerIsKeptUntilTheProgramChanges)
{
    const QString file = script(QStringLiteral("retroarch"), QStringLiteral("echo '-- v1.14.0 --'"));
    RetroArchVersionProbe versions(scaledTimeout);
    EXPECT_EQ(probe(versions, file), QStringLiteral("1.14.0"));
    EXPECT_EQ(probe(versions, file), QStringLiteral("1.14.0"));
    RetroArchVersionProbe another(scaledTimeout);
    EXPECT_EQ(probe(another, file), QStringLiteral("1.14.0"));
    // Three questions to two probe objects led to one run, so the answer outlives the object that
    // asked.
    EXPECT_EQ(runs(), 1);

    script(QStringLiteral("retroarch"), QStringLiteral("echo '-- v1.15.0 --'"));
    QFile changed(file);
    ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
    // A minute ahead makes the time differ for certain, even if both scripts were written within
    // one tick of the file system's clock.
    ASSERT_TRUE(
        changed.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    changed.close();
    EXPECT_EQ(probe(versions, file), QStringLiteral("1.15.0"));
    EXPECT_EQ(runs(), 2);

    // A program that names no version is not asked again either.
    const QString silent = script(QStringLiteral("silent"), QString());
    // An empty body still records the run and then ends normally. That empty answer is kept,
    // unlike one from a time-out, so two questions raise the count only from 2 to 3.
    EXPECT_EQ(probe(versions, silent), std::nullopt);
    EXPECT_EQ(probe(versions, silent), std::nullopt);
    EXPECT_EQ(runs(), 3);
}

TEST_F(RetroArchVersionProbeTest, TheInstalledVersionIsTheConfiguredProgramFirst)
{
    // The setting must be stored before installedVersion() is called, since that call is given no
    // path.
    AppPrefs::setValue(CoreResolver::execPathKey,
                       script(QStringLiteral("retroarch"), QStringLiteral("echo 'RetroArch -- v1.16.0 --'")));
    RetroArchVersionProbe versions(scaledTimeout);
    const auto outcome = startTask(versions.installedVersion());
    ASSERT_TRUE(processEventsUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->value.value_or(std::nullopt), QStringLiteral("1.16.0"));
}

TEST_F(RetroArchVersionProbeTest, TheRealRetroArchNamesItsVersion)
{
    const QString real = QStringLiteral("/usr/bin/retroarch");
    if (!QFileInfo(real).isExecutable())
        ZORVANE_SKIP_UNLESS_REAL("needs RetroArch at /usr/bin/retroarch");
    // The real program may start slowly on a loaded machine; its banner is what counts here.
    RetroArchVersionProbe versions(30s);
    const std::optional<QString> version = probe(versions, real);
    ASSERT_TRUE(version.has_value());
    // At least two numeric parts and nothing else: "1.9" and "1.19.1" match, "1" and "1.19.1-git"
    // do not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+(\\.\\d+)*$")).match(*version).hasMatch())
        << version->toStdString();
}

} // namespace
