#include "platform/HttpTransferRequest.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

// Clients set the program's user agent and then their own: one of each name goes out, with the
// last value in the first one's place.
TEST(HttpTransferRequest, AHeaderSetAgainReplacesTheEarlierOneInItsPlace)
{
    HttpTransferRequest request(QUrl(QStringLiteral("https://example.com/")));
    request.setHeader("User-Agent", "Zorvane/1");
    request.setHeader("Accept", "application/json");
    request.setHeader("user-agent", "Other/2");
    const QList<std::pair<QByteArray, QByteArray>> expected{{"User-Agent", "Other/2"},
                                                            {"Accept", "application/json"}};
    EXPECT_EQ(request.headers, expected);
    EXPECT_EQ(request.header("ACCEPT"), std::optional<QByteArray>("application/json"));
    EXPECT_FALSE(request.header("Accept-Encoding"));
}
