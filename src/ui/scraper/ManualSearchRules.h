#pragma once

#include "scraper/SSGame.h"

#include <QString>

#include <optional>

// What the manual search sheet shows: the search button's rule, which results area, and the texts
// of a result row.
namespace ManualSearchRules {

// Off while a search runs or while the term is blank.
bool canSearch(const QString& term, bool isSearching);

enum class ResultsArea { results, searching, empty };
// Results first, then a running search, then the empty state.
ResultsArea resultsArea(bool hasResults, bool isSearching);

// The first name's text; "Unknown Game" without one.
QString name(const SSGame& game);
// The first date's text before its first "-"; none without a first date or its text.
std::optional<QString> year(const SSGame& game);
std::optional<QString> developer(const SSGame& game);
// The genre names in English.
std::optional<QString> genres(const SSGame& game);
std::optional<QString> synopsis(const SSGame& game);

QString headerSubtitle(const QString& title);
QString resultsHeading(qsizetype count);
QString foundCount(qsizetype count);

} // namespace ManualSearchRules
