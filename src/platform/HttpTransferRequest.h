#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

// What one HTTP transfer asks for: the address, the headers sent as they stand, and the idle
// time-out. Only the headers named here go out, besides what the body and the connection need.
struct HttpTransferRequest {
    explicit HttpTransferRequest(QUrl url, std::chrono::milliseconds idleTimeout = {});

    QUrl url;
    // In the order they were first set; at most one of each name (names are caseless).
    QList<std::pair<QByteArray, QByteArray>> headers;
    // No byte for this long ends the transfer; it runs once the session has room for the hop, not
    // while it waits its turn. Zero: no idle limit.
    std::chrono::milliseconds idleTimeout{0};

    // Sets `name` to `value`, in the place of an earlier value of that name.
    void setHeader(const QByteArray& name, const QByteArray& value);
    std::optional<QByteArray> header(QByteArrayView name) const;
};
