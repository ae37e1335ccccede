/*
 * Keeps secrets in a map and answers the SecretStore coroutines from it. The constructor registers
 * the object through useForTesting and the destructor registers nullptr, not an earlier store, so
 * two of these should not overlap. The coroutines check keyringPresent first; writes and removals
 * then use up a pending failure before they touch the map.
 */
#pragma once

#include "platform/SecretStore.h"

#include <QMap>
#include <QPair>
#include <QString>

#include <optional>

// An in-memory keyring that stands in for the shared one while it lives. It can be without a
// keyring altogether, or fail its next write or removal.
class FakeSecretStore : public SecretStore {
  public:
    FakeSecretStore() { SecretStore::useForTesting(this); }
    ~FakeSecretStore() override { SecretStore::useForTesting(nullptr); }
    // A copy's destructor would clear the registration while the original is still in use.
    FakeSecretStore(const FakeSecretStore&) = delete;
    FakeSecretStore& operator=(const FakeSecretStore&) = delete;

    QCoro::Task<ReadResult> read(QString service, QString key) override
    {
        ++reads;
        if (!keyringPresent)
            co_return ReadResult{Outcome::noKeyring(), std::nullopt};
        // A missing entry is a success without a value, which keeps it distinct from an absent
        // keyring.
        const auto it = values.constFind({service, key});
        co_return ReadResult{Outcome::success(),
                             it == values.constEnd() ? std::nullopt : std::optional<QString>(*it)};
    }

    QCoro::Task<Outcome> write(QString service, QString key, QString value) override
    {
        if (!keyringPresent)
            co_return Outcome::noKeyring();
        // The exchange clears the failure as it takes it, so the following write goes through.
        // Without a keyring the return above comes first and the failure stays pending.
        if (auto failure = std::exchange(nextWriteFailure, std::nullopt))
            co_return *failure;
        values.insert({service, key}, value);
        co_return Outcome::success();
    }

    QCoro::Task<Outcome> remove(QString service, QString key) override
    {
        if (!keyringPresent)
            co_return Outcome::noKeyring();
        if (auto failure = std::exchange(nextRemoveFailure, std::nullopt))
            co_return *failure;
        // Removing a key that is not stored still reports success.
        values.remove({service, key});
        co_return Outcome::success();
    }

    // Looks straight into the map, so it works without a keyring and leaves reads unchanged.
    std::optional<QString> value(const QString& service, const QString& key) const
    {
        const auto it = values.constFind({service, key});
        return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

    void failNextWrite(Outcome outcome = Outcome::failure(QStringLiteral("Keyring error: refused")))
    {
        nextWriteFailure = outcome;
    }
    void failNextRemove(Outcome outcome = Outcome::failure(QStringLiteral("Keyring error: refused")))
    {
        nextRemoveFailure = outcome;
    }

    bool keyringPresent = true;
    int reads = 0;
    QMap<QPair<QString, QString>, QString> values; // (service, key) to value

  private:
    std::optional<Outcome> nextWriteFailure;
    std::optional<Outcome> nextRemoveFailure;
};
