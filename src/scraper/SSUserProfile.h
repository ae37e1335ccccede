#pragma once

#include "scraper/SSUser.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The account profile of one client, in numbers. Fields of the record that are absent or not
// decimal integers take the defaults below.
struct SSUserProfile {
    QString username; // the stored user name, not from the record
    qint64 niveau = 0;
    qint64 maxthreads = 1;
    qint64 maxdownloadspeed = 128; // not from the record
    qint64 requeststoday = 0;
    qint64 maxrequestsperday = 10000;

    static SSUserProfile from(const SSUser& user, const QString& username);

    // An optional "+" or "-" and one or more digits, fitting 64 bits; nullopt for anything else.
    static std::optional<qint64> decimal(const std::optional<QString>& text);

    // "Free" below 2 threads, else "Multi-thread".
    QString accountLabel() const;

    // The console lines that report the profile; `spacing` is the wait between requests it gives.
    QStringList consoleLines(std::chrono::milliseconds spacing) const;
};
