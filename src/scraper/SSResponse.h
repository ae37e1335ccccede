#pragma once

#include "core/JsonDecodeError.h"
#include "scraper/SSHeader.h"
#include "scraper/SSResponseData.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// The envelope of every answer of the service.
struct SSResponse {
    std::optional<SSHeader> header;
    std::optional<SSResponseData> response;
    std::optional<QString> error;

    static std::optional<SSResponse> fromJson(const QJsonValue& value, JsonDecodeError* error = nullptr);
    // Decodes an answer body; throws SSDecodingError.
    static SSResponse decode(const QByteArray& body);
};
