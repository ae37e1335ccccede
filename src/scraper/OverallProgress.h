#pragma once

// The totals of a scrape run.
struct OverallProgress {
    int totalGames = 0;
    int completedGames = 0;
    int failedGames = 0;
    int cancelledGames = 0;
    // Share of entries with a terminal status, 0 to 1; 0 without entries.
    double currentProgress = 0;

    static OverallProgress fromCounts(int total, int completed, int failed, int cancelled);

    bool operator==(const OverallProgress&) const = default;
};
