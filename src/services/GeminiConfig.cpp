/*
 * Reads, saves and removes the Gemini key through the shared secret store, and turns the outcome
 * of a save or removal into the result the settings window shows.
 */
#include "services/GeminiConfig.h"

namespace GeminiConfig {
namespace {

// Only a failure carries the store's message; success leaves it empty.
KeyChange changeOf(const SecretStore::Outcome& outcome, KeyChange::Result success)
{
    if (outcome.ok())
        return {success, SecretStore::Status::ok, QString()};
    return {KeyChange::Result::failed, outcome.status, outcome.message};
}

} // namespace

QCoro::Task<std::optional<QString>> readKey()
{
    const SecretStore::ReadResult read = co_await SecretStore::shared().read(secretService, apiKeyName);
    co_return read.outcome.ok() ? read.value : std::nullopt;
}

QCoro::Task<bool> hasKey()
{
    const std::optional<QString> key = co_await readKey();
    // An empty stored key counts as none, as it does in GeminiClient::generateJSON.
    co_return key && !key->isEmpty();
}

QCoro::Task<KeyChange> saveAPIKey(QString typed)
{
    const QString key = typed.trimmed();
    // Blank input is passed on as a removal, so on success the caller gets Result::removed and not
    // Result::saved.
    if (key.isEmpty())
        co_return co_await removeKey();
    co_return changeOf(co_await SecretStore::shared().write(secretService, apiKeyName, key),
                       KeyChange::Result::saved);
}

QCoro::Task<KeyChange> removeKey()
{
    co_return changeOf(co_await SecretStore::shared().remove(secretService, apiKeyName),
                       KeyChange::Result::removed);
}

} // namespace GeminiConfig
