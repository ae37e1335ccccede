#pragma once

#include <QList>
#include <QString>

// What reading a pending-operations journal gave.
template <typename T> struct SyncJournalRead {
    enum class Result {
        valid,              // every operation, in file order
        salvaged,           // the operations that decoded; `dropped` did not
        corrupted,          // damaged; nothing in it can be trusted
        unsupportedVersion, // `version` is not 1
        unreadable,         // cannot be read at all
        none,               // there is no journal
    };

    Result result = Result::none;
    QList<T> operations;
    qsizetype dropped = 0;
    qint64 version = 0;
    QString error;

    // The same outcome with every operation converted by `convert`.
    template <typename U, typename F> SyncJournalRead<U> map(F convert) const
    {
        SyncJournalRead<U> out;
        out.result = static_cast<typename SyncJournalRead<U>::Result>(result);
        out.dropped = dropped;
        out.version = version;
        out.error = error;
        out.operations.reserve(operations.size());
        for (const T& op : operations)
            out.operations.append(convert(op));
        return out;
    }
};
