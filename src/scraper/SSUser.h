#pragma once

#include "core/JsonDecodeError.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The account record of "ssuserInfos.php"; every number arrives as a string.
struct SSUser {
    std::optional<QString> id;
    std::optional<QString> niveau;     // account level
    std::optional<QString> maxthreads; // parallel requests allowed
    std::optional<QString> requeststoday;
    std::optional<QString> maxrequestsperday;

    static std::optional<SSUser> fromJson(const QJsonValue& value, JsonDecodeError* error = nullptr);
};
