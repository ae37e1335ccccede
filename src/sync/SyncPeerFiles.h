#pragma once

#include "platform/FileSystem.h"
#include "sync/SyncFolderLayout.h"
#include "sync/SyncStoreIO.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// Reads what the other devices and older builds put in the shared folder for one store: every
// other device's own file and the root file with its sync-tool conflict copies. These files are
// outside input: only folders named by a UUID count, large files are skipped, damaged ones are
// ignored. A file is parsed again only when its modification time or size changed. Each device's
// file is merged with the copy kept in the copies folder by the rules of the device's own file,
// so an older version put back by a sync tool lowers nothing; the merge is kept as the copy and
// stands in while the shared file is damaged or gone. Any thread; reads wait for each other.
template <typename Store> class SyncPeerFiles {
  public:
    struct Inputs {
        QList<std::pair<QString, Store>> devices; // other devices, by id
        QList<Store> olderBuilds;                 // the root file and its conflict copies
    };

    // Two versions of one device's document as one.
    using Combine = std::function<Store(const Store&, const Store&)>;

    SyncPeerFiles(QString storeFileName, Combine combine)
        : m_storeFileName(std::move(storeFileName)), m_combine(std::move(combine))
    {
    }

    // `sharedFolder` empty: the folder cannot be used now, so only the local copies count.
    Inputs read(const QString& sharedFolder, const QString& ownDevice, const QString& copiesFolder,
                FileSystem& fileSystem)
    {
        const QMutexLocker locked(&m_mutex);
        Inputs inputs;
        QMap<QString, Store> devices;
        if (!sharedFolder.isEmpty()) {
            const QString devicesFolder =
                sharedFolder + QLatin1Char('/') + SyncFolderLayout::devicesFolderName;
            for (const QString& name : otherDevices(devicesFolder, ownDevice, fileSystem)) {
                bool fresh = false;
                const auto document = parsed(
                    SyncFolderLayout::deviceFile(sharedFolder, name, m_storeFileName), fileSystem, &fresh);
                if (!document)
                    continue;
                const QString copyPath = SyncFolderLayout::copyFile(copiesFolder, name, m_storeFileName);
                const auto copy = parsed(copyPath, fileSystem, &fresh);
                const auto merged = m_merged.constFind(name);
                if (!fresh && merged != m_merged.constEnd()) {
                    devices.insert(name, *merged);
                    continue;
                }
                const Store combined = copy ? m_combine(*document, *copy) : *document;
                devices.insert(name, combined);
                m_merged.insert(name, combined);
                // A copy that cannot be written only means less to fall back on later.
                if (!copy || !(*copy == combined))
                    SyncStoreIO::write(combined.toJson(), copyPath, fileSystem);
            }
            const FileResult<QStringList> root = fileSystem.list(sharedFolder);
            for (const QString& name : root.ok() ? *root : QStringList()) {
                if (!SyncFolderLayout::isOlderBuildsFile(name, m_storeFileName))
                    continue;
                bool fresh = false;
                if (const auto document = parsed(sharedFolder + QLatin1Char('/') + name, fileSystem, &fresh))
                    inputs.olderBuilds.append(*document);
            }
        }
        for (const QString& name : otherDevices(copiesFolder, ownDevice, fileSystem)) {
            if (devices.contains(name))
                continue;
            bool fresh = false;
            if (const auto copy = parsed(SyncFolderLayout::copyFile(copiesFolder, name, m_storeFileName),
                                         fileSystem, &fresh))
                devices.insert(name, *copy);
        }
        for (auto it = devices.constBegin(); it != devices.constEnd(); ++it)
            inputs.devices.append({it.key(), it.value()});
        return inputs;
    }

  private:
    struct Cached {
        QDateTime modified;
        qint64 size = 0;
        std::optional<Store> document;
    };

    static QStringList otherDevices(const QString& folder, const QString& ownDevice, FileSystem& fileSystem)
    {
        QStringList names;
        const FileResult<QStringList> listed = fileSystem.list(folder);
        for (const QString& name : listed.ok() ? *listed : QStringList()) {
            if (SyncFolderLayout::isDeviceFolderName(name) &&
                name.compare(ownDevice, Qt::CaseInsensitive) != 0)
                names.append(name);
        }
        return names;
    }

    // The document at `path`, from the cache while the file is unchanged; `fresh` tells that it
    // was parsed now.
    std::optional<Store> parsed(const QString& path, FileSystem& fileSystem, bool* fresh)
    {
        const FileResult<FileSystem::Info> info = fileSystem.info(path, FileSystem::Links::follow);
        if (!info.ok() || info->isFolder() || info->size > SyncFolderLayout::maxDocumentSize) {
            m_cache.remove(path);
            return std::nullopt;
        }
        const auto cached = m_cache.constFind(path);
        if (cached != m_cache.constEnd() && info->modified.isValid() && cached->modified == info->modified &&
            cached->size == info->size)
            return cached->document;
        const SyncFileState<Store> state = SyncStoreIO::read<Store>(path, fileSystem);
        m_cache.insert(path, Cached{info->modified, info->size, state.value});
        *fresh = true;
        return state.value;
    }

    const QString m_storeFileName;
    const Combine m_combine;
    QMutex m_mutex;
    QHash<QString, Cached> m_cache;
    QHash<QString, Store> m_merged; // per device, while neither file changed
};
