#pragma once

#include "core/AppPrefs.h"
#include "sync/SyncPeerFiles.h"
#include "sync/SyncStoreEngine.h"

#include <QString>

#include <functional>

// What a sync manager reads away from the GUI thread before it brings a list into line: its own
// store read ahead, this device's id, the other devices' files and whether it has bootstrapped.
template <typename Store> struct SyncStoreReading {
    SyncStoreEngine::Ahead store;
    QString device;
    typename SyncPeerFiles<Store>::Inputs peers;
    bool bootstrapped = false;

    // The read, to run on any thread. `readStore` is the coordinator's `readAhead`, made on the
    // GUI thread.
    static std::function<SyncStoreReading()>
    reader(std::function<SyncStoreEngine::Ahead()> readStore, std::function<QString()> device,
           std::function<typename SyncPeerFiles<Store>::Inputs(const QString&)> peers,
           QString bootstrappedKey)
    {
        return [readStore = std::move(readStore), device = std::move(device), peers = std::move(peers),
                bootstrappedKey = std::move(bootstrappedKey)] {
            SyncStoreReading reading;
            reading.store = readStore();
            reading.device = device();
            reading.peers = peers(reading.device);
            reading.bootstrapped = AppPrefs::boolean(bootstrappedKey, false);
            return reading;
        };
    }
};
