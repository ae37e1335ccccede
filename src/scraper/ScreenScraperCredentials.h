#pragma once

#include <QString>

// One ScreenScraper credential pair: the developer's id and password, or the user's name and password.
struct ScreenScraperCredentials {
    QString name;
    QString password;

    friend bool operator==(const ScreenScraperCredentials&, const ScreenScraperCredentials&) = default;
};
