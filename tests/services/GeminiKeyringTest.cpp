// The Gemini key against a real Secret Service: child roles of this binary on a private session bus,
// once with GNOME Keyring unlocked on it and once on a bus that can start no service.
#include "platform/KeychainSecretStore.h"
#include "services/GeminiConfig.h"
#include "support/ChildRole.h"
#include "support/PrivateSessionBus.h"
#include "support/RequireReal.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace PrivateSessionBus;
using Result = GeminiConfig::KeyChange::Result;

// Has no test assertion, as it runs in child roles, where Checks collects the results. A task
// without a value gives T{}, so hasKey then reads as false.
template <typename T> T run(QCoro::Task<T> task)
{
    return runTask(std::move(task), 60000)->value.value_or(T{});
}

// Whether any file under the home folder holds `text` in clear.
bool homeHolds(const QByteArray& text)
{
    // QDir::Hidden also takes the walk into dot folders, where programs usually keep their data.
    QDirIterator files(qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that cannot be opened is passed over and counts as not holding the text.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

// The secret the keyring's own tool finds for the item.
QByteArray lookedUp()
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), GeminiConfig::secretService,
                QStringLiteral("user"), GeminiConfig::apiKeyName});
    // If the tool is missing or fails, the output does not hold the key and the comparison in the
    // caller fails.
    tool.waitForFinished(30000);
    return tool.readAllStandardOutput().trimmed();
}

} // namespace

// Runs in a child process on the private bus and goes through the whole life of a key. The steps
// build on each other: the second save needs the first key in place, and the last removal needs an
// empty keyring.
ZORVANE_CHILD_ROLE(geminiKeyRoundTrip)
{
    // Has to come before the first use of the key store. Without a keyring every later check would
    // fail for the same reason, so the role ends here.
    if (!startKeyring()) {
        std::fprintf(stderr, "GNOME Keyring did not come up on the private bus\n");
        return 1;
    }
    Checks check;
    // A second store of its own, so the key is read back from the keyring and not from memory.
    const auto storedBySecondStore = [] {
        return run(KeychainSecretStore().read(GeminiConfig::secretService, GeminiConfig::apiKeyName)).value;
    };

    check(run(GeminiConfig::saveAPIKey(QStringLiteral(" zv-test-7f3a \n"))).result == Result::saved, "save");
    check(storedBySecondStore() == QStringLiteral("zv-test-7f3a"),
          "read back trimmed through a second store");
    check(run(GeminiConfig::readKey()) == QStringLiteral("zv-test-7f3a"), "read through the key store");
    check(lookedUp() == "zv-test-7f3a", "secret-tool finds the item");

    check(run(GeminiConfig::saveAPIKey(QStringLiteral("zv-test-9c2e"))).result == Result::saved, "overwrite");
    check(storedBySecondStore() == QStringLiteral("zv-test-9c2e"), "read the new key");
    check(lookedUp() == "zv-test-9c2e", "secret-tool finds the new key");
    // Searched while the second key is still stored. After the removal a clean result would no
    // longer show that the stored key is kept unreadable.
    check(!homeHolds("zv-test-7f3a") && !homeHolds("zv-test-9c2e"),
          "no file under the home folder holds the key");

    check(run(GeminiConfig::removeKey()).result == Result::removed, "remove");
    check(!storedBySecondStore() && !run(GeminiConfig::hasKey()), "nothing left after the removal");
    // With nothing stored, the removal reports the same result as a real one.
    check(run(GeminiConfig::removeKey()).result == Result::removed, "removing nothing succeeds");
    return check.exitCode();
}

ZORVANE_CHILD_ROLE(geminiSaveWithoutKeyring)
{
    Checks check;
    // Makes sure of the starting point: with a service on the bus, the failure below would have
    // another cause.
    check(!KeychainSecretStore::secretServiceOnBus(), "no Secret Service on the bus");
    const GeminiConfig::KeyChange saved = run(GeminiConfig::saveAPIKey(QStringLiteral("zv-test-7f3a")));
    check(saved.result == Result::failed, "the save fails");
    // The reason matters as well as the failure, because it tells a missing keyring from a write
    // that went wrong.
    check(saved.reason == SecretStore::Status::noKeyring, "the save reports no keyring");
    check(!homeHolds("zv-test-7f3a"), "nothing written");
    check(!run(GeminiConfig::hasKey()), "no key");
    return check.exitCode();
}

TEST(GeminiKeyring, TheKeyIsSavedReadOverwrittenAndRemoved)
{
    // All three programs are needed: one for the private bus, one as the keyring, and one to look
    // up the item independently of this code.
    const QString missing =
        missingPrograms({QStringLiteral("dbus-run-session"), QStringLiteral("gnome-keyring-daemon"),
                         QStringLiteral("secret-tool")});
    if (!missing.isEmpty())
        ZORVANE_SKIP_UNLESS_REAL("needs " << missing.toStdString()
                                          << " (packages dbus, gnome-keyring, libsecret-tools)");
    const ChildRun child = runChild({}, QStringLiteral("geminiKeyRoundTrip"));
    // Checked first, because the exit code says nothing about a child that did not finish. The
    // child's output is attached, since its checks run in another process.
    ASSERT_TRUE(child.finished) << child.output.toStdString();
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
}

TEST(GeminiKeyring, WithoutASecretServiceNothingIsSaved)
{
    // Needs only the bus program, as this run is meant to have no keyring at all.
    if (!missingPrograms({QStringLiteral("dbus-run-session")}).isEmpty())
        ZORVANE_SKIP_UNLESS_REAL("needs dbus-run-session (package dbus)");
    const ChildRun child = runChildWithoutServices(QStringLiteral("geminiSaveWithoutKeyring"));
    ASSERT_TRUE(child.finished) << child.output.toStdString();
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
}
