#include "services/UpdateCore.h"
#include "services/UpdateError.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

UpdateSource exampleSource()
{
    return *UpdateCore::sourceFrom(QStringLiteral("https://updates.example.org"),
                                   QStringLiteral("code.example"));
}

const QUrl defaultPage(QStringLiteral("https://updates.example.org/"));

// The parsed feed, or nullopt when it is refused as invalid.
std::optional<UpdateInfo> parsed(const char* json, const char* language = "en")
{
    try {
        return UpdateCore::parse(QByteArray(json), QString::fromLatin1(language), exampleSource());
    } catch (const UpdateError& error) {
        EXPECT_EQ(error.kind(), UpdateError::Kind::invalidFeed);
        return std::nullopt;
    }
}

UpdateInfo info(const char* version, const QUrl& url = defaultPage, std::optional<QString> notes = {})
{
    return UpdateInfo{QString::fromLatin1(version), url, std::move(notes)};
}

} // namespace

TEST(UpdateCore, VersionsCompareNumberByNumber)
{
    struct Case {
        const char* version;
        const char* than;
        bool newer;
    };
    const std::vector<Case> cases{
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        {"1.0", "1", false},
        {"1", "1.0", false},
        {"1.2.1", "1.2", true},
        {"1.2", "1.2.1", false},
        {"2.0", "2.0b7", false},
        {"2.0b7", "2.0", false},
        {"1.2b3", "1.2", false}, // 1, 2: the letter ends the piece
        {"1.3", "1.2b3", true},
        {"a.1", "0.1", false}, // a piece starting with a letter is 0
        {"3..10", "3.9", true},
        {"3.10", "3.9", true},
        {"0.0.1", "0", true},
        {"1", "", true},
        {"", "0", false},
        {"", "", false},
        {"9223372036854775808", "1", false}, // too large for a number: 0
        {"9223372036854775807", "9223372036854775806", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " vs " + c.than);
        EXPECT_EQ(UpdateCore::isNewer(QString::fromLatin1(c.version), QString::fromLatin1(c.than)), c.newer);
    }
}

TEST(UpdateCore, ParsesAndValidatesTheFeed)
{
    const QUrl www(QStringLiteral("https://www.updates.example.org/zorvane-3.10.tar.gz"));
    const QUrl code(QStringLiteral("https://Releases.CODE.example/zorvane/3.10"));
    struct Case {
        const char* name;
        const char* json;
        const char* language;
        std::optional<UpdateInfo> expected; // nullopt: invalid feed
    };
    const std::vector<Case> cases{
        {"version only", R"({"version":"3.10"})", "en", info("3.10")},
        {"null url and notes", R"({"version":"3.10","url":null,"notes":null})", "en", info("3.10")},
        {"other keys ignored", R"({"version":"3.10","channel":7})", "en", info("3.10")},
        {"empty pieces dropped", R"({"version":"3..10"})", "en", info("3..10")},
        {"largest piece", R"({"version":"9223372036854775807"})", "en", info("9223372036854775807")},
        {"numeric version", R"({"version":3.1})", "en", std::nullopt},
        {"missing version", R"({"url":"https://updates.example.org/"})", "en", std::nullopt},
        {"empty version", R"({"version":""})", "en", std::nullopt},
        {"dots only", R"({"version":"."})", "en", std::nullopt},
        {"letter piece", R"({"version":"3.a"})", "en", std::nullopt},
        {"leading letter", R"({"version":"v3.1"})", "en", std::nullopt},
        {"plus sign", R"({"version":"+4.0"})", "en", std::nullopt},
        {"minus sign", R"({"version":"1.-1"})", "en", std::nullopt},
        {"trailing blank", R"({"version":"3.1 "})", "en", std::nullopt},
        {"non-ASCII digit", "{\"version\":\"3.\xd9\xa3\"}", "en", std::nullopt},
        {"piece too large", R"({"version":"9223372036854775808"})", "en", std::nullopt},
        {"not an object", R"(["3.10"])", "en", std::nullopt},
        {"not JSON", "<html>3.10</html>", "en", std::nullopt},
        {"url not a string", R"({"version":"3.10","url":42})", "en", std::nullopt},
        {"notes not an object", R"({"version":"3.10","notes":"new"})", "en", std::nullopt},
        {"notes of numbers", R"({"version":"3.10","notes":{"en":1}})", "en", std::nullopt},
        {"trusted www link",
         R"({"version":"3.10","url":"https://www.updates.example.org/zorvane-3.10.tar.gz"})", "en",
         info("3.10", www)},
        {"trusted code host link", R"({"version":"3.10","url":"https://Releases.CODE.example/zorvane/3.10"})",
         "en", info("3.10", code)},
        {"http link on the site", R"({"version":"3.10","url":"http://updates.example.org/dl"})", "en",
         info("3.10")},
        {"unrelated host", R"({"version":"3.10","url":"https://downloads.evil.test/zorvane"})", "en",
         info("3.10")},
        {"empty link", R"({"version":"3.10","url":""})", "en", info("3.10")},
        {"not a link", R"({"version":"3.10","url":"zorvane 3.10"})", "en", info("3.10")},
        {"notes in the language", R"({"version":"3.10","notes":{"en":"English","de":"\n Deutsch \n"}})", "de",
         info("3.10", defaultPage, QStringLiteral("Deutsch"))},
        {"de falls back to en", R"({"version":"3.10","notes":{"en":" English ","it":"Italiano"}})", "de",
         info("3.10", defaultPage, QStringLiteral("English"))},
        {"blank de does not fall back", R"({"version":"3.10","notes":{"en":"English","de":" \n\t"}})", "de",
         info("3.10")},
        {"neither language nor en", R"({"version":"3.10","notes":{"it":"Italiano"}})", "fr", info("3.10")},
        {"empty notes", R"({"version":"3.10","notes":{}})", "en", info("3.10")},
        {"markup kept as text", R"({"version":"3.10","notes":{"en":"<b>x</b>"}})", "en",
         info("3.10", defaultPage, QStringLiteral("<b>x</b>"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UpdateInfo> result = parsed(c.json, c.language);
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (!result)
            continue;
        EXPECT_EQ(result->version, c.expected->version);
        EXPECT_EQ(result->url, c.expected->url);
        EXPECT_EQ(result->notes, c.expected->notes);
    }
}

TEST(UpdateCore, TrustsHttpsLinksOnTheTwoDomainsOnly)
{
    struct Case {
        const char* url;
        bool trusted;
    };
    const std::vector<Case> cases{
        {"https://WWW.updates.example.org/x", true},
        {"https://updates.example.org/", true},
        {"https://A.B.code.example/r", true},
        {"https://code.example/r", true},
        {"http://updates.example.org/", false},
        {"ftp://updates.example.org/", false},
        {"https://updates.example.org.evil.test/", false},
        {"https://evilupdates.example.org/", false},
        {"https://example.org/", false},
        {"https://code.example.evil.test/", false},
        {"https://updates.example.org@evil.test/", false},
        {"https:///x", false},
        {"/relative/path", false},
    };
    const QStringList domains = exampleSource().trustedDomains;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromLatin1(c.url));
        const std::optional<QUrl> result = UpdateCore::isTrusted(url, domains);
        EXPECT_EQ(result.has_value(), c.trusted);
        if (result) {
            EXPECT_EQ(*result, url);
        }
    }
    // Without a code host only the feed's domain counts.
    const QStringList feedOnly =
        UpdateCore::sourceFrom(QStringLiteral("https://updates.example.org"), QStringLiteral("  "))
            ->trustedDomains;
    EXPECT_EQ(feedOnly, QStringList{QStringLiteral("updates.example.org")});
    EXPECT_FALSE(UpdateCore::isTrusted(QUrl(QStringLiteral("https://code.example/r")), feedOnly));
    EXPECT_FALSE(UpdateCore::isTrusted(QUrl(QStringLiteral("https://host./r")), feedOnly));
}

TEST(UpdateCore, TheBaseAddressGivesTheFeedAndTheDefaultPage)
{
    using Loopback = HttpPolicy::Loopback;
    struct Case {
        const char* base;
        Loopback loopback;
        const char* feed; // nullptr: no source
        const char* page;
    };
    const std::vector<Case> cases{
        {"https://updates.example.org", Loopback::refused, "https://updates.example.org/version.json",
         "https://updates.example.org/"},
        {" https://Updates.Example.org/zorvane// ", Loopback::refused,
         "https://updates.example.org/zorvane/version.json", "https://updates.example.org/zorvane/"},
        {"https://127.0.0.1:8443", Loopback::refused, "https://127.0.0.1:8443/version.json",
         "https://127.0.0.1:8443/"},
        {"http://127.0.0.1:8080", Loopback::allowed, "http://127.0.0.1:8080/version.json",
         "http://127.0.0.1:8080/"},
        {"http://127.0.0.1:8080", Loopback::refused, nullptr, nullptr},
        {"http://localhost:8080", Loopback::refused, nullptr, nullptr},
        {"http://[::1]:8080", Loopback::refused, nullptr, nullptr},
        {"", Loopback::allowed, nullptr, nullptr},
        {"   ", Loopback::allowed, nullptr, nullptr},
        {"http://updates.example.org", Loopback::allowed, nullptr, nullptr},
        {"ftp://updates.example.org", Loopback::allowed, nullptr, nullptr},
        {"updates.example.org", Loopback::allowed, nullptr, nullptr},
        {"https://user:secret@updates.example.org", Loopback::allowed, nullptr, nullptr},
        {"https://updates.example.org/?channel=beta", Loopback::allowed, nullptr, nullptr},
        {"https://updates.example.org/#top", Loopback::allowed, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + (c.loopback == Loopback::allowed ? " (loopback allowed)" : ""));
        const std::optional<UpdateSource> source =
            UpdateCore::sourceFrom(QString::fromLatin1(c.base), QStringLiteral(" Code.Example "), c.loopback);
        ASSERT_EQ(source.has_value(), c.feed != nullptr);
        if (!source)
            continue;
        EXPECT_EQ(source->feedURL, QUrl(QString::fromLatin1(c.feed)));
        EXPECT_EQ(source->defaultDownloadURL, QUrl(QString::fromLatin1(c.page)));
        EXPECT_EQ(source->trustedDomains.value(1), QStringLiteral("code.example"));
    }
    // Without a word, the feed is https only.
    EXPECT_FALSE(UpdateCore::sourceFrom(QStringLiteral("http://127.0.0.1:8080"), QString()));
}
