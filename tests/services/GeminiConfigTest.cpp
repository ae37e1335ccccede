/*
 * Checks how GeminiConfig saves, reads and removes the API key, using a FakeSecretStore that can
 * fail on request or act as if there were no keyring. Both tests walk a table: each case gets a
 * new store, a starting key is put in directly, the call runs to its end, and the result is
 * compared. The change test also looks into the store itself, so a reported success has to match
 * what is really kept.
 */
#include "services/GeminiConfig.h"
#include "support/FakeSecretStore.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Result = GeminiConfig::KeyChange::Result;
using Status = SecretStore::Status;

// Gives T{} when the task left no value, so the test goes on to its other checks. For hasKey that
// reads as false, which is why done is checked here as well.
template <typename T> T run(QCoro::Task<T> task)
{
    auto outcome = runTask(std::move(task));
    EXPECT_TRUE(outcome->done);
    return outcome->value.value_or(T{});
}

// Reads the store directly and not through GeminiConfig, so a fault in readKey cannot hide one in
// saving.
std::optional<QString> storedKey(const FakeSecretStore& store)
{
    return store.value(GeminiConfig::secretService, GeminiConfig::apiKeyName);
}

// One change to the key, with the store's content before and after it.
struct ChangeCase {
    const char* name;
    std::optional<QString> before; // the key stored at the start
    std::function<void(FakeSecretStore&)> arrange;
    // A function and not a ready task, because the call may start only once the store exists and
    // has been arranged.
    std::function<QCoro::Task<GeminiConfig::KeyChange>()> act;
    Result result;
    Status reason;
    std::optional<QString> after;
};

// Stands in where nothing needs arranging. An empty std::function would throw when the loop calls
// it.
void noArrangement(FakeSecretStore&) {}

const QString old = QStringLiteral("zv-old-key");

} // namespace

TEST(GeminiConfig, ChangesReportWhatHappenedAndKeepTheKeyOnFailure)
{
    // The inner lambda keeps only the pointer, so the argument has to outlive it, as the string
    // literals in the table do.
    const auto save = [](const char* typed) {
        return [typed] { return GeminiConfig::saveAPIKey(QString::fromUtf8(typed)); };
    };
    // The second removal finds no key and must still report success; the result of the first is
    // dropped.
    const auto removeTwice = []() -> QCoro::Task<GeminiConfig::KeyChange> {
        co_await GeminiConfig::removeKey();
        co_return co_await GeminiConfig::removeKey();
    };
    const auto failWrite = [](FakeSecretStore& store) { store.failNextWrite(); };
    const auto failRemove = [](FakeSecretStore& store) { store.failNextRemove(); };
    const auto noKeyring = [](FakeSecretStore& store) { store.keyringPresent = false; };

    // A blank save counts as a removal, even if no key was stored. Where an operation fails, after
    // equals before: the old key must survive a failed write or removal.
    const ChangeCase cases[] = {
        {"blanks and line breaks are trimmed", std::nullopt, noArrangement, save(" zv-test-7f3a \n"),
         Result::saved, Status::ok, QStringLiteral("zv-test-7f3a")},
        {"a save replaces the key", old, noArrangement, save("zv-new-key"), Result::saved, Status::ok,
         QStringLiteral("zv-new-key")},
        {"a blank save with no key stored succeeds", std::nullopt, noArrangement, save(" \t\n "),
         Result::removed, Status::ok, std::nullopt},
        {"a blank save removes the key", old, noArrangement, save(""), Result::removed, Status::ok,
         std::nullopt},
        {"removing twice succeeds", old, noArrangement, removeTwice, Result::removed, Status::ok,
         std::nullopt},
        {"a failed write keeps the old key", old, failWrite, save("zv-new-key"), Result::failed,
         Status::failed, old},
        {"a failed removal is reported", old, failRemove, GeminiConfig::removeKey, Result::failed,
         Status::failed, old},
        {"a blank save whose removal fails is reported", old, failRemove, save(" "), Result::failed,
         Status::failed, old},
        {"without a keyring nothing is saved", std::nullopt, noKeyring, save("zv-new-key"), Result::failed,
         Status::noKeyring, std::nullopt},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSecretStore store;
        // Inserted directly and before arrange, so the preparation does not use up the one failure
        // that failNextWrite sets.
        if (c.before)
            store.values.insert({GeminiConfig::secretService, GeminiConfig::apiKeyName}, *c.before);
        c.arrange(store);
        const GeminiConfig::KeyChange change = run(c.act());
        EXPECT_EQ(change.result, c.result);
        EXPECT_EQ(change.reason, c.reason);
        // There is a message exactly when the change failed.
        EXPECT_EQ(change.message.isEmpty(), c.result != Result::failed);
        EXPECT_EQ(storedKey(store), c.after);
        // Also catches a key left under another name, which storedKey would not see.
        EXPECT_EQ(store.values.size(), c.after ? 1 : 0);
    }
}

TEST(GeminiConfig, OnlyANonEmptyReadableKeyCounts)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool keyring;
        std::optional<QString> read;
        bool has;
    };
    // Blanks are trimmed when saving, not when reading, so " zv-raw " comes back whole and counts
    // as a key. An empty entry can be read but does not count.
    const Case cases[] = {
        {"stored as it is", QStringLiteral(" zv-raw "), true, QStringLiteral(" zv-raw "), true},
        {"empty", QString(), true, QString(), false},
        {"none", std::nullopt, true, std::nullopt, false},
        {"no keyring", std::nullopt, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSecretStore store;
        store.keyringPresent = c.keyring;
        if (c.stored)
            store.values.insert({GeminiConfig::secretService, GeminiConfig::apiKeyName}, *c.stored);
        EXPECT_EQ(run(GeminiConfig::readKey()), c.read);
        EXPECT_EQ(run(GeminiConfig::hasKey()), c.has);
    }
}
