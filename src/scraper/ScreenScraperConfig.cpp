/*
 * Builds each credential operation from two stores, a JSON file of names read and written whole
 * and a keyring reached by awaiting. The developer and user pairs share the same save and delete
 * coroutines and differ only in the keys passed in. Lookups take the name from the file first and
 * ask the keyring only when that name is usable. A failed keyring read is logged here, and callers
 * then decide on the returned value alone.
 */
#include "scraper/ScreenScraperConfig.h"

#include "core/AppLog.h"
#include "platform/AppPaths.h"
#include "platform/PrivateFile.h"
#include "scraper/BuiltInDeveloperPair.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ScreenScraperConfig {
namespace {

constexpr qint64 maxFileBytes = 64 * 1024;

struct PairKeys {
    QString name;
    QString password;
};

const PairKeys developerKeys{developerIdKey, developerPasswordKey};
const PairKeys userKeys{usernameKey, passwordKey};

// Replaces the whole file, so the map must hold both pairs' names: passing only the user name
// would drop a stored developer id.
FileResult<> writeStore(const QMap<QString, QString>& store)
{
    QJsonObject object;
    for (auto it = store.cbegin(); it != store.cend(); ++it)
        object.insert(it.key(), it.value());
    return PrivateFile::write(credentialsFilePath(), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QCoro::Task<std::optional<QString>> storedPassword(QString key)
{
    const SecretStore::ReadResult read = co_await SecretStore::shared().read(secretService, key);
    if (!read.outcome.ok())
        consoleLine(QStringLiteral("⚠️ [Credentials] Cannot read ") + key + QStringLiteral(": ") +
                    read.outcome.message);
    co_return read.value;
}

QCoro::Task<SecretStore::Outcome> savePair(PairKeys keys, QString name, QString password)
{
    SecretStore& secrets = SecretStore::shared();
    // Read before the overwrite below, because the rollback needs the earlier password.
    const SecretStore::ReadResult previous = co_await secrets.read(secretService, keys.password);
    const SecretStore::Outcome written = co_await secrets.write(secretService, keys.password, password);
    if (!written.ok())
        co_return written;

    // Loaded only after the keyring awaits, with no suspension before the write, so a name saved
    // by another operation in the meantime is kept.
    QMap<QString, QString> store = loadStore();
    store.insert(keys.name, name);
    store.remove(keys.password);
    const FileResult<> saved = writeStore(store);
    if (saved.ok())
        co_return SecretStore::Outcome::success();

    // Rolls back only when the earlier state is known: an old value is written again, and a
    // confirmed absence means removing the new one. After a failed read, removing could not be
    // told apart from undoing.
    if (previous.outcome.ok()) {
        if (previous.value)
            co_await secrets.write(secretService, keys.password, *previous.value);
        else
            co_await secrets.remove(secretService, keys.password);
    }
    co_return SecretStore::Outcome::failure(QStringLiteral("Cannot save the ScreenScraper credentials: ") +
                                            saved.error().describedWithPath());
}

QCoro::Task<SecretStore::Outcome> deletePair(PairKeys keys)
{
    SecretStore::Outcome outcome = co_await SecretStore::shared().remove(secretService, keys.password);
    QMap<QString, QString> store = loadStore();
    // The sum makes both removals run, where a short-circuiting "or" could skip the second. With
    // only the name present it is 1 + 0 > 0, so the file is rewritten.
    const bool changed = store.remove(keys.name) + store.remove(keys.password) > 0;
    if (changed) {
        const FileResult<> saved = writeStore(store);
        if (!saved.ok() && outcome.ok())
            outcome =
                SecretStore::Outcome::failure(QStringLiteral("Cannot save the ScreenScraper credentials: ") +
                                              saved.error().describedWithPath());
    }
    co_return outcome;
}

} // namespace

QString credentialsFilePath()
{
    return AppPaths::appSupportPath() + QStringLiteral("/screenscraper_credentials.json");
}

QMap<QString, QString> loadStore()
{
    const auto bytes = PrivateFile::read(credentialsFilePath(), maxFileBytes);
    if (!bytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject())
        return {};
    QMap<QString, QString> store;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One member that is not a string voids the whole store: {"a":"x","b":1} gives an empty
        // map, not just "a".
        if (!it.value().isString())
            return {};
        store.insert(it.key(), it.value().toString());
    }
    return store;
}

QCoro::Task<std::optional<ScreenScraperCredentials>> effectiveDeveloperCredentials()
{
    // A missing key yields an empty string, so an absent id and an empty one both lead to the
    // built-in pair.
    const QString id = loadStore().value(developerIdKey);
    if (!id.isEmpty()) {
        const std::optional<QString> password = co_await storedPassword(developerPasswordKey);
        // The fallback replaces the pair as a whole, so a stored id is never combined with the
        // built-in password.
        if (password && !password->isEmpty())
            co_return ScreenScraperCredentials{id, *password};
    }
    co_return BuiltInDeveloperPair::value();
}

QCoro::Task<bool> hasDeveloperCredentialsOverride()
{
    if (loadStore().value(developerIdKey).isEmpty())
        co_return false;
    const std::optional<QString> password = co_await storedPassword(developerPasswordKey);
    co_return password && !password->isEmpty();
}

QCoro::Task<std::optional<ScreenScraperCredentials>> userCredentials()
{
    const QMap<QString, QString> store = loadStore();
    // Looks for the key itself, since a plain value lookup could not tell an empty stored name
    // from a missing one.
    const auto name = store.constFind(usernameKey);
    if (name == store.constEnd())
        co_return std::nullopt;
    const QString username = *name;
    const std::optional<QString> password = co_await storedPassword(passwordKey);
    if (!password)
        co_return std::nullopt;
    co_return ScreenScraperCredentials{username, *password};
}

QCoro::Task<bool> hasUserCredentials()
{
    const std::optional<ScreenScraperCredentials> credentials = co_await userCredentials();
    co_return credentials.has_value();
}

QCoro::Task<SecretStore::Outcome> saveDeveloperCredentials(QString devID, QString devPassword)
{
    // Not a coroutine itself: the strings move into the parameters of the returned task, which
    // therefore does not depend on this call's locals.
    return savePair(developerKeys, std::move(devID), std::move(devPassword));
}

QCoro::Task<SecretStore::Outcome> saveUserCredentials(QString username, QString password)
{
    return savePair(userKeys, std::move(username), std::move(password));
}

QCoro::Task<SecretStore::Outcome> deleteDeveloperCredentials()
{
    return deletePair(developerKeys);
}

QCoro::Task<SecretStore::Outcome> deleteUserCredentials()
{
    return deletePair(userKeys);
}

} // namespace ScreenScraperConfig
