/*
 * Decides which store shared() hands out: the replacement set by useForTesting(), else one keyring
 * store built on first use.
 */
#include "platform/SecretStore.h"

#include "platform/KeychainSecretStore.h"

namespace {

SecretStore*& replacement()
{
    static SecretStore* store = nullptr;
    return store;
}

} // namespace

QString SecretStore::noKeyringText()
{
    return QStringLiteral("No keyring (Secret Service) is available");
}

SecretStore& SecretStore::shared()
{
    if (SecretStore* store = replacement())
        return *store;
    static KeychainSecretStore keyring;
    return keyring;
}

// Only the pointer is kept, so the store must outlive its use.
void SecretStore::useForTesting(SecretStore* store)
{
    replacement() = store;
}
