#pragma once

#include "services/LibraryAISearch.h"

// The library search through Gemini with the key stored in the keyring.
class GeminiLibraryAISearch : public LibraryAISearch {
  public:
    QCoro::Task<bool> hasKey() override;
    // A GeminiError becomes its description.
    QCoro::Task<Answer> search(QString query, QList<Game> games) override;
};
