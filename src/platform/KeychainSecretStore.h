#pragma once

#include "platform/SecretStore.h"

// The desktop keyring through QtKeychain (libsecret), with its insecure fallback off.
class KeychainSecretStore : public SecretStore {
  public:
    QCoro::Task<ReadResult> read(QString service, QString key) override;
    QCoro::Task<Outcome> write(QString service, QString key, QString value) override;
    QCoro::Task<Outcome> remove(QString service, QString key) override;

    // Whether the session bus has, or can start, the Secret Service ("org.freedesktop.secrets").
    static bool secretServiceOnBus();
};
