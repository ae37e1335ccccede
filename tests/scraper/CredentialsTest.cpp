/*
 * Checks how credentials are saved, read and deleted when a name goes into a JSON file and its
 * password into a keyring. The data folder is redirected through XDG_DATA_HOME and the keyring is
 * a fake, both fresh for each test. A test prepares the file with writeFile and the keyring
 * through secrets, runs Config coroutines to their end with run, then compares both places. The
 * failure cases tie the two together: a save that cannot finish in one place must leave the other
 * as it was.
 */
#include "platform/AppPaths.h"
#include "scraper/BuiltInDeveloperPair.h"
#include "scraper/ScreenScraperConfig.h"
#include "support/FakeSecretStore.h"
#include "support/QStringPrinter.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using Status = SecretStore::Status;
namespace Config = ScreenScraperConfig;

const ScreenScraperCredentials builtIn{QStringLiteral("builtin01"), QStringLiteral("builtinpass")};

// A private data folder and keyring per test, and a known built-in developer pair.
class CredentialsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        saved = qgetenv("XDG_DATA_HOME");
        // Only the path is set. The data folder is not created here, so a test that needs it on
        // disk calls mkpath, as writeFile does.
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
        BuiltInDeveloperPair::replaceForTesting(builtIn);
    }
    void TearDown() override
    {
        // The pair and the environment belong to the whole process and outlast the fixture object,
        // so both are put back for the tests that follow.
        BuiltInDeveloperPair::resetForTesting();
        qputenv("XDG_DATA_HOME", saved);
    }

    // Drives a coroutine to its end and unwraps the result. A task that does not finish records a
    // failure and yields a default T, so the test goes on instead of reading an empty optional.
    template <typename T> T run(QCoro::Task<T> task)
    {
        auto outcome = runTask(std::move(task));
        EXPECT_TRUE(outcome->done);
        return outcome->value.value_or(T{});
    }

    QString file() const { return Config::credentialsFilePath(); }
    QByteArray fileBytes() const
    {
        QFile f(file());
        // A missing file gives empty bytes, which fileObject parses into an empty object, so a
        // test sees absent members and not an error.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QJsonObject fileObject() const { return QJsonDocument::fromJson(fileBytes()).object(); }
    void writeFile(const QByteArray& bytes)
    {
        QDir().mkpath(AppPaths::appSupportPath());
        QFile f(file());
        // A failed ASSERT returns from this helper only. The calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Looks into the fake directly, without going through Config. An absent entry is nullopt,
    // which is different from a stored empty password.
    std::optional<QString> keyring(const QString& key) const
    {
        return secrets.value(Config::secretService, key);
    }

    QTemporaryDir root;
    QByteArray saved;
    FakeSecretStore secrets;
};

mode_t modeOf(const QString& path)
{
    // Zeroed first, so a path that lstat cannot read gives mode 0, which matches none of the
    // expected modes. Being lstat, it reports on a link itself and not on its target.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST_F(CredentialsTest, WithoutAFileNothingIsStoredAndTheBuiltInPairIsUsed)
{
    EXPECT_FALSE(run(Config::hasUserCredentials()));
    EXPECT_FALSE(run(Config::hasDeveloperCredentialsOverride()));
    EXPECT_EQ(run(Config::effectiveDeveloperCredentials()), builtIn);
    // Deleting when nothing is stored counts as success, and must not create the file as a side
    // effect.
    EXPECT_TRUE(run(Config::deleteUserCredentials()).ok());
    EXPECT_FALSE(QFile::exists(file()));

    BuiltInDeveloperPair::replaceForTesting(std::nullopt);
    EXPECT_EQ(run(Config::effectiveDeveloperCredentials()), std::nullopt);
}

TEST_F(CredentialsTest, SavesKeepTheOtherMembersAndPutPasswordsOnlyInTheKeyring)
{
    writeFile(R"({"other": "kept", "screenscraper_password": "old clear password"})");
    ASSERT_TRUE(
        run(Config::saveUserCredentials(QStringLiteral("alice"), QStringLiteral("alice-secret"))).ok());
    ASSERT_TRUE(
        run(Config::saveDeveloperCredentials(QStringLiteral("devname"), QStringLiteral("dev-secret"))).ok());

    const QJsonObject stored = fileObject();
    EXPECT_EQ(stored.value(QStringLiteral("other")).toString(), QStringLiteral("kept"));
    EXPECT_EQ(stored.value(Config::usernameKey).toString(), QStringLiteral("alice"));
    EXPECT_EQ(stored.value(Config::developerIdKey).toString(), QStringLiteral("devname"));
    // Three members remain: "other", the user name and the developer id. The old clear-text
    // password member was dropped by the saves, although unrelated members are kept.
    EXPECT_EQ(stored.size(), 3);
    for (const QByteArray secret : {"alice-secret", "dev-secret", "old clear password"})
        EXPECT_FALSE(fileBytes().contains(secret)) << secret.constData();
    EXPECT_EQ(keyring(Config::passwordKey), QStringLiteral("alice-secret"));
    EXPECT_EQ(keyring(Config::developerPasswordKey), QStringLiteral("dev-secret"));

    EXPECT_EQ(run(Config::userCredentials()),
              (ScreenScraperCredentials{QStringLiteral("alice"), QStringLiteral("alice-secret")}));
    EXPECT_EQ(run(Config::effectiveDeveloperCredentials()),
              (ScreenScraperCredentials{QStringLiteral("devname"), QStringLiteral("dev-secret")}));

    ASSERT_TRUE(run(Config::deleteUserCredentials()).ok());
    EXPECT_FALSE(run(Config::hasUserCredentials()));
    EXPECT_EQ(keyring(Config::passwordKey), std::nullopt);
    // Deleting the user removes only the user's name and password; the developer id stays. The
    // comparison relies on QJsonObject returning its keys sorted.
    EXPECT_EQ(fileObject().keys(), (QStringList{"other", "screenscraper_devid"}));
}

TEST_F(CredentialsTest, EmptyTextRules)
{
    // An empty user password still counts as stored.
    ASSERT_TRUE(run(Config::saveUserCredentials(QStringLiteral("alice"), QString())).ok());
    EXPECT_TRUE(run(Config::hasUserCredentials()));

    struct Case {
        const char* name;
        QString devID;
        std::optional<QString> devPassword; // nullopt: none in the keyring
    };
    const std::vector<Case> cases{
        {"empty id", QString(), QStringLiteral("pw")},
        {"empty password", QStringLiteral("dev"), QString()},
        {"id without a password", QStringLiteral("dev"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QJsonDocument(QJsonObject{{Config::developerIdKey, c.devID}}).toJson());
        // The previous case may have left a password, and "id without a password" needs the entry
        // gone, not merely empty.
        secrets.values.remove({Config::secretService, Config::developerPasswordKey});
        if (c.devPassword)
            secrets.values.insert({Config::secretService, Config::developerPasswordKey}, *c.devPassword);
        EXPECT_FALSE(run(Config::hasDeveloperCredentialsOverride()));
        // Never a stored id with the built-in password: the built-in pair whole.
        EXPECT_EQ(run(Config::effectiveDeveloperCredentials()), builtIn);
    }
}

TEST_F(CredentialsTest, TheFileAndItsFolderArePrivateWhateverTheUmask)
{
    // With no umask, narrow modes can only come from the save itself. The folder starts as 0755
    // and the file as 0644, so the save has to tighten existing entries as well.
    const mode_t previous = ::umask(0);
    QDir().mkpath(AppPaths::appSupportPath());
    QFile::setPermissions(AppPaths::appSupportPath(), QFileDevice::Permissions(0x7755));
    writeFile("{}");
    QFile::setPermissions(file(), QFileDevice::Permissions(0x6644));

    const SecretStore::Outcome saved =
        run(Config::saveUserCredentials(QStringLiteral("alice"), QStringLiteral("alice-secret")));
    ::umask(previous);
    // The umask is restored before this line because a failing ASSERT leaves the test at once, and
    // the mask applies to the whole process.
    ASSERT_TRUE(saved.ok()) << saved.message.toStdString();
    EXPECT_EQ(modeOf(file()), mode_t(0600));
    EXPECT_EQ(modeOf(AppPaths::appSupportPath()), mode_t(0700));
    // Hidden files are listed too, so a leftover temporary file beside the credentials would fail
    // the comparison.
    EXPECT_EQ(QDir(AppPaths::appSupportPath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{file().section(u'/', -1)});
}

TEST_F(CredentialsTest, APasswordTheKeyringDoesNotTakeLeavesTheFileAlone)
{
    struct Case {
        const char* name;
        std::function<void(FakeSecretStore&)> breakKeyring;
        Status status;
    };
    const std::vector<Case> cases{
        {"no keyring", [](FakeSecretStore& s) { s.keyringPresent = false; }, Status::noKeyring},
        {"refused write", [](FakeSecretStore& s) { s.failNextWrite(); }, Status::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case switches the keyring off, so it is switched on again before the next. The
        // fault itself is set last, after the file and the earlier password are in place.
        secrets.keyringPresent = true;
        writeFile(R"({"screenscraper_username": "bob"})");
        secrets.values.insert({Config::secretService, Config::passwordKey}, QStringLiteral("bob-secret"));
        c.breakKeyring(secrets);
        const SecretStore::Outcome outcome =
            run(Config::saveUserCredentials(QStringLiteral("alice"), QStringLiteral("alice-secret")));
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_FALSE(outcome.message.isEmpty());
        // Compared as bytes, so even a rewrite with the same members in another layout would be
        // noticed.
        EXPECT_EQ(fileBytes(), R"({"screenscraper_username": "bob"})");
        EXPECT_EQ(keyring(Config::passwordKey), QStringLiteral("bob-secret"));
    }
    secrets.keyringPresent = false;
    QFile::remove(file());
    const SecretStore::Outcome outcome =
        run(Config::saveDeveloperCredentials(QStringLiteral("dev"), QStringLiteral("dev-secret")));
    EXPECT_EQ(outcome.message, QStringLiteral("No keyring (Secret Service) is available"));
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(CredentialsTest, AFileThatCannotBeWrittenPutsTheEarlierPasswordBack)
{
    secrets.values.insert({Config::secretService, Config::passwordKey}, QStringLiteral("bob-secret"));
    QDir().mkpath(file()); // a folder where the file goes: the rename fails
    SecretStore::Outcome outcome =
        run(Config::saveUserCredentials(QStringLiteral("alice"), QStringLiteral("alice-secret")));
    EXPECT_EQ(outcome.status, Status::failed);
    EXPECT_EQ(keyring(Config::passwordKey), QStringLiteral("bob-secret"));

    outcome = run(Config::saveDeveloperCredentials(QStringLiteral("dev"), QStringLiteral("dev-secret")));
    EXPECT_EQ(outcome.status, Status::failed);
    // No developer password existed before, so undoing the save means removing the entry, not
    // leaving an empty one.
    EXPECT_EQ(keyring(Config::developerPasswordKey), std::nullopt);
}

TEST_F(CredentialsTest, ADamagedFileReadsAsEmptyAndASaveReplacesIt)
{
    writeFile(R"({"screenscraper_username": 42, "other": "x"})");
    // One member of the wrong type, a number as user name, makes the whole store read as empty.
    // That is why "other" is gone after the save, while a sound file keeps it.
    EXPECT_TRUE(Config::loadStore().isEmpty());
    EXPECT_FALSE(run(Config::hasUserCredentials()));
    ASSERT_TRUE(run(Config::saveUserCredentials(QStringLiteral("alice"), QStringLiteral("pw"))).ok());
    EXPECT_EQ(fileObject(), (QJsonObject{{Config::usernameKey, QStringLiteral("alice")}}));
}

TEST_F(CredentialsTest, AFolderThatIsALinkIsRefused)
{
    QTemporaryDir elsewhere;
    // Only the parent is created, because the link has to take the name of the support folder
    // itself.
    QDir().mkpath(QFileInfo(AppPaths::appSupportPath()).absolutePath());
    ASSERT_TRUE(QFile::link(elsewhere.path(), AppPaths::appSupportPath()));
    const SecretStore::Outcome outcome =
        run(Config::saveUserCredentials(QStringLiteral("alice"), QStringLiteral("pw")));
    EXPECT_EQ(outcome.status, Status::failed);
    // Nothing may have been written through the link. Hidden entries count; "." and ".." are left
    // out since they would make every folder look filled.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}
