/*
 * Keeps headers in a list searched from the front without regard to case, by setter and getter
 * alike.
 */
#include "platform/HttpTransferRequest.h"

#include <algorithm>

HttpTransferRequest::HttpTransferRequest(QUrl url, std::chrono::milliseconds idleTimeout)
    : url(std::move(url)), idleTimeout(idleTimeout)
{
}

void HttpTransferRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    const auto same = std::find_if(headers.begin(), headers.end(), [&name](const auto& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    // Setting "accept" after "Accept" replaces only the value: the first spelling and its position
    // stay.
    if (same == headers.end())
        headers.append({name, value});
    else
        same->second = value;
}

std::optional<QByteArray> HttpTransferRequest::header(QByteArrayView name) const
{
    for (const auto& [known, value] : headers) {
        if (QByteArrayView(known).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // Tells a header that was not set from one set to an empty value.
    return std::nullopt;
}
