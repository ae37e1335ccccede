/*
 * Derives the finished share: of 10 entries, 3 completed, 1 failed and 1 cancelled give 0.5.
 */
#include "scraper/OverallProgress.h"

OverallProgress OverallProgress::fromCounts(int total, int completed, int failed, int cancelled)
{
    OverallProgress totals{total, completed, failed, cancelled, 0};
    if (total > 0)
        totals.currentProgress = double(completed + failed + cancelled) / total;
    return totals;
}
