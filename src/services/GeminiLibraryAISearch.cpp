/*
 * Answers the library search interface by running a GeminiLibrarySearch and turning its
 * GeminiError into a failed answer; other exceptions pass through to the caller.
 */
#include "services/GeminiLibraryAISearch.h"

#include "services/GeminiConfig.h"
#include "services/GeminiError.h"
#include "services/GeminiLibrarySearch.h"

QCoro::Task<bool> GeminiLibraryAISearch::hasKey()
{
    co_return co_await GeminiConfig::hasKey();
}

QCoro::Task<LibraryAISearch::Answer> GeminiLibraryAISearch::search(QString query, QList<Game> games)
{
    // Carries the text out of the handler; a successful search returns before it is read.
    std::optional<QString> failure;
    try {
        GeminiLibrarySearch search;
        co_return Answer::found(co_await search.search(std::move(query), std::move(games)));
    } catch (const GeminiError& error) {
        failure = error.description();
    }
    co_return Answer::failed(*failure);
}
