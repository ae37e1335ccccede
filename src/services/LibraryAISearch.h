#pragma once

#include "core/Game.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Finds the games of a library that match a request in plain words.
class LibraryAISearch {
  public:
    // The ids found, best first, or the text of the failure.
    struct Answer {
        QList<QUuid> ids;
        std::optional<QString> error;

        static Answer found(QList<QUuid> ids) { return {std::move(ids), std::nullopt}; }
        static Answer failed(QString error) { return {{}, std::move(error)}; }
    };

    virtual ~LibraryAISearch() = default;

    // Whether a key for the service is stored.
    virtual QCoro::Task<bool> hasKey() = 0;
    virtual QCoro::Task<Answer> search(QString query, QList<Game> games) = 0;
};
