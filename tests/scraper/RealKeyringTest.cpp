// The keyring store against a real Secret Service: the test binary runs itself again on a private
// session bus, once with GNOME Keyring unlocked on it and once on a bus that can start no service.
// Without those programs the tests skip, or fail when ZORVANE_REQUIRE_REAL=1.
#include "platform/KeychainSecretStore.h"
#include "scraper/ScreenScraperConfig.h"
#include "support/EventLoop.h"
#include "support/QStringPrinter.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

namespace Config = ScreenScraperConfig;

// Set in the copy of the binary that runs on the private bus.
constexpr const char* stageVariable = "ZORVANE_KEYRING_TEST_STAGE";
const QByteArray withKeyring = "keyring";
const QByteArray withoutKeyring = "no-keyring";

QByteArray stage()
{
    return qgetenv(stageVariable);
}

bool realComponentsRequired()
{
    return qgetenv("ZORVANE_REQUIRE_REAL") == "1";
}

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

// Runs the current test again in this binary under dbus-run-session with `busArguments`.
ChildRun runOnPrivateBus(const QStringList& busArguments, const QByteArray& childStage)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(stageVariable), QString::fromLatin1(childStage));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")),
                busArguments + QStringList{QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                                           QStringLiteral("--gtest_filter=%1.%2")
                                               .arg(QString::fromUtf8(test->test_suite_name()),
                                                    QString::fromUtf8(test->name()))});
    ChildRun run;
    run.finished = child.waitForFinished(120000);
    run.exitCode = child.exitCode();
    run.output = child.readAll();
    return run;
}

// Empty when every program is there, else what is missing.
QString missingPrograms(const QStringList& programs)
{
    QStringList missing;
    for (const QString& program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing.append(program);
    }
    return missing.join(QStringLiteral(", "));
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

template <typename T> T run(QCoro::Task<T> task)
{
    auto outcome = runTask(std::move(task), 60000);
    EXPECT_TRUE(outcome->done);
    return outcome->value.value_or(T{});
}

} // namespace

TEST(RealKeyring, PasswordsAreSavedReadOverwrittenAndRemoved)
{
    if (stage().isEmpty()) {
        const QString missing =
            missingPrograms({QStringLiteral("dbus-run-session"), QStringLiteral("gnome-keyring-daemon")});
        if (!missing.isEmpty()) {
            if (realComponentsRequired())
                FAIL() << "missing " << missing.toStdString();
            GTEST_SKIP() << "needs " << missing.toStdString() << " (packages dbus, gnome-keyring)";
        }
        const ChildRun child = runOnPrivateBus({}, withKeyring);
        ASSERT_TRUE(child.finished) << child.output.toStdString();
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
        return;
    }
    if (stage() != withKeyring)
        GTEST_SKIP() << "another stage";

    ASSERT_TRUE(startKeyring()) << "GNOME Keyring did not come up on the private bus";
    KeychainSecretStore second;

    ASSERT_TRUE(
        run(Config::saveUserCredentials(QStringLiteral("alice"), QStringLiteral("first-secret"))).ok());
    EXPECT_EQ(run(second.read(Config::secretService, Config::passwordKey)).value,
              QStringLiteral("first-secret"));

    ASSERT_TRUE(
        run(Config::saveUserCredentials(QStringLiteral("alice"), QStringLiteral("second-secret"))).ok());
    EXPECT_EQ(run(second.read(Config::secretService, Config::passwordKey)).value,
              QStringLiteral("second-secret"));
    EXPECT_EQ(run(Config::userCredentials()),
              (ScreenScraperCredentials{QStringLiteral("alice"), QStringLiteral("second-secret")}));
    QFile file(Config::credentialsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("secret"));

    ASSERT_TRUE(run(Config::deleteUserCredentials()).ok());
    const SecretStore::ReadResult gone = run(second.read(Config::secretService, Config::passwordKey));
    EXPECT_TRUE(gone.outcome.ok());
    EXPECT_EQ(gone.value, std::nullopt);
    EXPECT_TRUE(run(second.remove(Config::secretService, Config::passwordKey)).ok());
}

TEST(RealKeyring, WithoutASecretServiceNothingIsSaved)
{
    if (stage().isEmpty()) {
        const QString missing = missingPrograms({QStringLiteral("dbus-run-session")});
        if (!missing.isEmpty()) {
            if (realComponentsRequired())
                FAIL() << "missing " << missing.toStdString();
            GTEST_SKIP() << "needs dbus-run-session (package dbus)";
        }
        QTemporaryDir folder;
        const QString config = folder.filePath(QStringLiteral("session.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(busWithoutServices);
        file.close();
        const ChildRun child = runOnPrivateBus({QStringLiteral("--config-file=") + config}, withoutKeyring);
        ASSERT_TRUE(child.finished) << child.output.toStdString();
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
        return;
    }
    if (stage() != withoutKeyring)
        GTEST_SKIP() << "another stage";

    EXPECT_FALSE(KeychainSecretStore::secretServiceOnBus());
    const SecretStore::Outcome saved =
        run(Config::saveUserCredentials(QStringLiteral("alice"), QStringLiteral("first-secret")));
    EXPECT_EQ(saved.status, SecretStore::Status::noKeyring);
    EXPECT_EQ(saved.message, QStringLiteral("No keyring (Secret Service) is available"));
    EXPECT_FALSE(QFile::exists(Config::credentialsFilePath()));
    const SecretStore::ReadResult read =
        run(KeychainSecretStore().read(Config::secretService, Config::passwordKey));
    EXPECT_EQ(read.outcome.status, SecretStore::Status::noKeyring);
}
