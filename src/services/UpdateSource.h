#pragma once

#include <QStringList>
#include <QUrl>

// Where the update feed lives and which download links may be offered, from the configured base address.
struct UpdateSource {
    QUrl feedURL;               // base + "/version.json"
    QUrl defaultDownloadURL;    // base + "/"
    QStringList trustedDomains; // lower case: the feed's host, then the code host when configured
};
