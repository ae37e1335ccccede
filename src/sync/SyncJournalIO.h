#pragma once

#include "platform/FileSystem.h"
#include "sync/SyncJournalRead.h"
#include "sync/SyncStoreIO.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

// The local journal of a store's pending operations: {"operations": [...], "store":
// "<store file name>", "version": 1}. Never shared between machines.
namespace SyncJournalIO {

inline constexpr qint64 currentVersion = 1;

// Text of the errors a journal read reports for files that are there but hold nothing usable.
QString emptyFileError();

// The reading steps that do not depend on the operation type: the header, the strict form and
// the lenient form. `decodes` tells whether one array element is an operation; the result holds
// the elements that are.
using ElementDecoder = std::function<bool(const QJsonValue& element, QString* error)>;
SyncJournalRead<QJsonValue> readElements(const QString& path, FileSystem& fileSystem,
                                         const ElementDecoder& decodes);

// Reads the journal: version checked first, then every operation strictly; when that fails
// the operations that still decode are salvaged.
template <typename Op> SyncJournalRead<Op> read(const QString& path, FileSystem& fileSystem)
{
    const SyncJournalRead<QJsonValue> raw =
        readElements(path, fileSystem, [](const QJsonValue& element, QString* error) {
            return Op::fromJson(element, error).has_value();
        });
    return raw.template map<Op>([](const QJsonValue& element) { return *Op::fromJson(element, nullptr); });
}

// Deletes the journal; no journal is no error.
std::optional<QString> remove(const QString& path, FileSystem& fileSystem);

// Writes the whole journal for the store at `storePath`.
std::optional<QString> writeElements(const QJsonArray& operations, const QString& storePath,
                                     const QString& journalPath, FileSystem& fileSystem);

template <typename Op>
std::optional<QString> write(const QList<Op>& operations, const QString& storePath,
                             const QString& journalPath, FileSystem& fileSystem)
{
    QJsonArray elements;
    for (const Op& op : operations)
        elements.append(op.toJson());
    return writeElements(elements, storePath, journalPath, fileSystem);
}

} // namespace SyncJournalIO
