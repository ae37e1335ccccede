// The keyring store against a real Secret Service: the test binary runs a child role on a private
// session bus, once with GNOME Keyring unlocked on it and once on a bus that can start no service.
#include "platform/KeychainSecretStore.h"
#include "scraper/ScreenScraperConfig.h"
#include "support/ChildRole.h"
#include "support/EventLoop.h"
#include "support/RequireReal.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

namespace Config = ScreenScraperConfig;

// A session bus configuration that knows no service it could start.
const QByteArray busWithoutServices =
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

struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

// Runs a child role of this binary under dbus-run-session with `busArguments`.
ChildRun runOnPrivateBus(const QStringList& busArguments, const QString& role)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildRole::variable), role);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")),
                busArguments + QStringList{QStringLiteral("--"), QCoreApplication::applicationFilePath()});
    ChildRun run;
    run.finished = child.waitForFinished(120000);
    run.exitCode = child.exitCode();
    run.output = child.readAll();
    return run;
}

// What is missing of the programs, or nothing.
QString missingPrograms(const QStringList& programs)
{
    QStringList missing;
    for (const QString& program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing.append(program);
    }
    return missing.join(QStringLiteral(", "));
}

// Counts the failed checks of a child role, naming each on standard error.
struct Checks {
    int failed = 0;
    void operator()(bool holds, const char* what)
    {
        if (!holds) {
            std::fprintf(stderr, "check failed: %s\n", what);
            ++failed;
        }
    }
};

template <typename T> T run(QCoro::Task<T> task)
{
    return runTask(std::move(task), 60000)->value.value_or(T{});
}

// Starts GNOME Keyring's secret service on this bus, unlocked with a test password.
bool startKeyring()
{
    QProcess daemon;
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!daemon.waitForStarted(10000))
        return false;
    daemon.write("zorvane-test-keyring");
    daemon.closeWriteChannel();
    daemon.waitForFinished(30000);
    // The daemon forks; its name on the bus follows.
    return processEventsUntil(
        [] {
            const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
            return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
        },
        30000);
}

} // namespace

ZORVANE_CHILD_ROLE(keyringRoundTrip)
{
    if (!startKeyring()) {
        std::fprintf(stderr, "GNOME Keyring did not come up on the private bus\n");
        return 1;
    }
    Checks check;
    KeychainSecretStore second;
    const auto stored = [&] { return run(second.read(Config::secretService, Config::passwordKey)); };

    check(run(Config::saveUserCredentials(QStringLiteral("alice"), QStringLiteral("first-secret"))).ok(),
          "save");
    check(stored().value == QStringLiteral("first-secret"), "read back through a second store");
    check(run(Config::saveUserCredentials(QStringLiteral("alice"), QStringLiteral("second-secret"))).ok(),
          "overwrite");
    check(stored().value == QStringLiteral("second-secret"), "read the new password");
    check(run(Config::userCredentials()) == std::optional(ScreenScraperCredentials{
                                                QStringLiteral("alice"), QStringLiteral("second-secret")}),
          "user credentials");
    QFile file(Config::credentialsFilePath());
    check(file.open(QIODevice::ReadOnly) && !file.readAll().contains("secret"), "no password in the file");

    check(run(Config::deleteUserCredentials()).ok(), "remove");
    const SecretStore::ReadResult gone = stored();
    check(gone.outcome.ok() && !gone.value, "nothing left after the removal");
    check(run(second.remove(Config::secretService, Config::passwordKey)).ok(), "removing nothing succeeds");
    return check.failed == 0 ? 0 : 1;
}

ZORVANE_CHILD_ROLE(saveWithoutKeyring)
{
    Checks check;
    check(!KeychainSecretStore::secretServiceOnBus(), "no Secret Service on the bus");
    const SecretStore::Outcome saved =
        run(Config::saveUserCredentials(QStringLiteral("alice"), QStringLiteral("first-secret")));
    check(saved.status == SecretStore::Status::noKeyring, "the save reports no keyring");
    check(saved.message == QStringLiteral("No keyring (Secret Service) is available"), "the message");
    check(!QFile::exists(Config::credentialsFilePath()), "nothing written");
    const SecretStore::ReadResult read =
        run(KeychainSecretStore().read(Config::secretService, Config::passwordKey));
    check(read.outcome.status == SecretStore::Status::noKeyring, "a read reports no keyring");
    return check.failed == 0 ? 0 : 1;
}

TEST(RealKeyring, PasswordsAreSavedReadOverwrittenAndRemoved)
{
    const QString missing =
        missingPrograms({QStringLiteral("dbus-run-session"), QStringLiteral("gnome-keyring-daemon")});
    if (!missing.isEmpty())
        ZORVANE_SKIP_UNLESS_REAL("needs " << missing.toStdString() << " (packages dbus, gnome-keyring)");
    const ChildRun child = runOnPrivateBus({}, QStringLiteral("keyringRoundTrip"));
    ASSERT_TRUE(child.finished) << child.output.toStdString();
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
}

TEST(RealKeyring, WithoutASecretServiceNothingIsSaved)
{
    if (!missingPrograms({QStringLiteral("dbus-run-session")}).isEmpty())
        ZORVANE_SKIP_UNLESS_REAL("needs dbus-run-session (package dbus)");
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(busWithoutServices);
    file.close();
    const ChildRun child =
        runOnPrivateBus({QStringLiteral("--config-file=") + config}, QStringLiteral("saveWithoutKeyring"));
    ASSERT_TRUE(child.finished) << child.output.toStdString();
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
}
