#pragma once

#include "scraper/GameDownloadProgress.h"
#include "scraper/OverallProgress.h"

#include <QList>

// One progress report of a scrape run: the totals and the entries changed since the report
// before. Rows are the games' places in the run, one per game id, in the order the games were
// given (a game listed twice keeps its first place); the first report of a run holds every row.
struct ScreenScraperProgressReport {
    struct Row {
        qsizetype index = 0;
        GameDownloadProgress entry;
    };

    OverallProgress overall;
    // In row order.
    QList<Row> changed;
};

// Where a scrape run ended: the totals and every entry, in row order. Outcomes are judged on this,
// not on the last report.
struct ScreenScraperRunState {
    OverallProgress overall;
    QList<GameDownloadProgress> games;
};
