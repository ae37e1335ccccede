#pragma once

#include "services/LibraryAISearch.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <memory>

// A library search that records each request and answers when the test says so: at once with
// `immediate` when set, otherwise through answer(). Without a stored key it is never asked.
class ScriptedAISearch : public LibraryAISearch {
  public:
    struct Request {
        QString query;
        QList<Game> games;
        std::shared_ptr<QPromise<Answer>> reply;
    };

    ScriptedAISearch() = default;
    ScriptedAISearch(const ScriptedAISearch&) = delete;
    ScriptedAISearch& operator=(const ScriptedAISearch&) = delete;
    // A request left unanswered ends as a failure, so no search waits on a reply that is gone.
    ~ScriptedAISearch() override
    {
        for (const Request& request : std::as_const(requests))
            if (!request.reply->future().isFinished()) {
                request.reply->addResult(Answer::failed(QStringLiteral("unanswered")));
                request.reply->finish();
            }
    }

    QCoro::Task<bool> hasKey() override
    {
        ++keyReads;
        co_return keyStored;
    }

    QCoro::Task<Answer> search(QString query, QList<Game> games) override
    {
        auto reply = std::make_shared<QPromise<Answer>>();
        reply->start();
        requests.append({std::move(query), std::move(games), reply});
        if (immediate) {
            reply->addResult(*immediate);
            reply->finish();
        }
        QFuture<Answer> answered = reply->future();
        co_return co_await answered;
    }

    // Answers the request at `index` (in the order they came).
    void answer(qsizetype index, const Answer& answer)
    {
        const std::shared_ptr<QPromise<Answer>>& reply = requests.at(index).reply;
        reply->addResult(answer);
        reply->finish();
    }

    bool keyStored = true;
    int keyReads = 0;
    std::optional<Answer> immediate;
    QList<Request> requests;
};
