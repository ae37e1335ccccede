// The keyring store against a real Secret Service: the test binary runs a child role on a private
// session bus, once with GNOME Keyring unlocked on it and once on a bus that can start no service.
#include "platform/KeychainSecretStore.h"
#include "scraper/ScreenScraperConfig.h"
#include "support/ChildRole.h"
#include "support/PrivateSessionBus.h"
#include "support/RequireReal.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

namespace Config = ScreenScraperConfig;
using namespace PrivateSessionBus;

template <typename T> T run(QCoro::Task<T> task)
{
    return runTask(std::move(task), 60000)->value.value_or(T{});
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
    return check.exitCode();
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
    return check.exitCode();
}

TEST(RealKeyring, PasswordsAreSavedReadOverwrittenAndRemoved)
{
    const QString missing =
        missingPrograms({QStringLiteral("dbus-run-session"), QStringLiteral("gnome-keyring-daemon")});
    if (!missing.isEmpty())
        ZORVANE_SKIP_UNLESS_REAL("needs " << missing.toStdString() << " (packages dbus, gnome-keyring)");
    const ChildRun child = runChild({}, QStringLiteral("keyringRoundTrip"));
    ASSERT_TRUE(child.finished) << child.output.toStdString();
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
}

TEST(RealKeyring, WithoutASecretServiceNothingIsSaved)
{
    if (!missingPrograms({QStringLiteral("dbus-run-session")}).isEmpty())
        ZORVANE_SKIP_UNLESS_REAL("needs dbus-run-session (package dbus)");
    const ChildRun child = runChildWithoutServices(QStringLiteral("saveWithoutKeyring"));
    ASSERT_TRUE(child.finished) << child.output.toStdString();
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
}
