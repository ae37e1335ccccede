#pragma once

#include "core/JsonDecodeError.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// A release date in one region.
struct SSDate {
    std::optional<QString> region;
    std::optional<QString> text; // a date whose first hyphen-separated part is the year, or a bare year

    static std::optional<SSDate> fromJson(const QJsonValue& value, JsonDecodeError* error = nullptr);
};
