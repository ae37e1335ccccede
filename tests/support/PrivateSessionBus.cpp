/*
 * Runs this test binary again as the child of a private session bus, and holds the helpers used on
 * either side of that launch. The role travels in an environment variable, and the child's merged
 * output and exit code come back in a ChildRun. Inside the child, the keyring has to be up before
 * secrets are used, and the count of failed checks becomes the exit code.
 */
#include "support/PrivateSessionBus.h"

#include "support/ChildRole.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace PrivateSessionBus {

namespace {

// No service directory is listed, so the bus has nothing to activate by name; the policy still
// lets clients own names and exchange messages.
const QByteArray configWithoutServices =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

ChildRun runChild(const QStringList& busArguments, const QString& role)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildRole::variable), role);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")),
                busArguments + QStringList{QStringLiteral("--"), QCoreApplication::applicationFilePath()});
    ChildRun run;
    // Read exitCode only when finished is true: after a timeout or a failed start it says nothing
    // about the child.
    run.finished = child.waitForFinished(120000);
    run.exitCode = child.exitCode();
    run.output = child.readAll();
    return run;
}

ChildRun runChildWithoutServices(const QString& role)
{
    // Must outlive the run, since its destructor deletes the configuration; runChild blocks until
    // the child ends, so a local is enough.
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(configWithoutServices) != configWithoutServices.size() || !file.flush())
        return {false, -1, "could not write the session bus configuration"};
    file.close();
    return runChild({QStringLiteral("--config-file=") + config}, role);
}

QString missingPrograms(const QStringList& programs)
{
    QStringList missing;
    for (const QString& program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing.append(program);
    }
    return missing.join(QStringLiteral(", "));
}

bool startKeyring()
{
    QProcess daemon;
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!daemon.waitForStarted(10000))
        return false;
    daemon.write("zorvane-test-keyring");
    // End of file marks the end of the password that --unlock reads from standard input.
    daemon.closeWriteChannel();
    daemon.waitForFinished(30000);
    // The daemon forks; its name on the bus follows.
    return processEventsUntil(
        [] {
            // A null interface, as without a bus connection, counts as not registered yet, so the
            // wait goes on to its limit.
            const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
            return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
        },
        30000);
}

void Checks::operator()(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "check failed: %s\n", what);
        ++failed;
    }
}

} // namespace PrivateSessionBus
