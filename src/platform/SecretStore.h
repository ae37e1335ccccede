#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Secrets the user types (passwords, API keys) live in the desktop keyring (the Secret Service),
// never in a file. Behind an interface so tests can use an in-memory store. There is no fallback:
// without a keyring nothing is stored and the caller is told so.
class SecretStore {
  public:
    enum class Status {
        ok,
        noKeyring, // no Secret Service on the session bus (or no session bus)
        failed,    // the keyring refused or failed the operation
    };

    struct Outcome {
        Status status = Status::ok;
        QString message; // empty when ok; never holds a secret

        bool ok() const { return status == Status::ok; }
        static Outcome success() { return {}; }
        static Outcome noKeyring() { return {Status::noKeyring, noKeyringText()}; }
        static Outcome failure(const QString& message) { return {Status::failed, message}; }
    };

    struct ReadResult {
        Outcome outcome;
        std::optional<QString> value; // nullopt: no key stored, or the read failed
    };

    // "No keyring (Secret Service) is available"
    static QString noKeyringText();

    virtual ~SecretStore() = default;

    // The stored value; a key that was never stored reads as nullopt with an ok outcome.
    virtual QCoro::Task<ReadResult> read(QString service, QString key) = 0;
    // Stores or replaces the value.
    virtual QCoro::Task<Outcome> write(QString service, QString key, QString value) = 0;
    // Removes the value; removing a key that is not there succeeds.
    virtual QCoro::Task<Outcome> remove(QString service, QString key) = 0;

    // The keyring every caller shares (GUI thread); tests may put their own store in its place
    // (nullptr restores the keyring).
    static SecretStore& shared();
    static void useForTesting(SecretStore* store);
};
