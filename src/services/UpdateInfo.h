#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// A validated update feed: the newest version, where to get it and its notes in the UI language.
struct UpdateInfo {
    QString version;              // the feed's "version", unchanged
    QUrl url;                     // a trusted download page, else the default one
    std::optional<QString> notes; // trimmed, never blank

    bool operator==(const UpdateInfo&) const = default;
};
