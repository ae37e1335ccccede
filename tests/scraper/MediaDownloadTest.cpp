/*
 * Downloads media through a ScreenScraperAPI client from a local service and checks the temporary
 * file, the error and the log that result. A success hands the caller a file in the work folder,
 * which the tests then delete; a failure or a cancel must leave that folder empty. The later tests
 * use an account that allows one request at a time, so a download that stalls or trickles could
 * hold up the others. They load the user profile first, so that its request does not mix with the
 * traffic they measure.
 */
#include "ServiceFixture.h"

#include "platform/AppPaths.h"
#include "platform/TaskCancelled.h"
#include "scraper/ScreenScraperError.h"
#include "support/QStringPrinter.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

using TempMedia = ScreenScraperAPI::TempMedia;

class MediaDownloadTest : public ServiceFixture {
  protected:
    // Hidden entries are included, so an empty list means that not even a partly written dot file
    // was left behind.
    static QStringList workFiles()
    {
        return QDir(AppPaths::workFolderParent())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // An empty content type sends no header at all, which is how the case without a content type
    // is made.
    static CannedResponse answer(int status, const QByteArray& body, const QByteArray& contentType = {})
    {
        CannedResponse response;
        response.status = status;
        response.body = body;
        if (!contentType.isEmpty())
            response.headers = {{"Content-Type", contentType}};
        return response;
    }
};

} // namespace

TEST_F(MediaDownloadTest, AFileAndItsContentType)
{
    struct Case {
        const char* name;
        QByteArray contentType;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {"with a content type", "image/png", QStringLiteral("image/png")},
        {"without one", {}, std::nullopt},
    };
    // The closing marker makes a file that was cut short, or that lost its last block, differ from
    // the body.
    const QByteArray body = QByteArray(5000, 'p') + "END";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's name becomes the address, "with a content type" turning into
        // "with-a-content-type". Both names contain "with", which the check on the temporary path
        // below uses to show that the file is not named after the address.
        const QUrl url = service.serveMedia(QString::fromLatin1(c.name).replace(u' ', u'-'),
                                            answer(200, body, c.contentType));
        const auto outcome = runTask(client->downloadMediaToTemp(url, ScreenScraperAPI::maxImageBytes));
        ASSERT_TRUE(outcome->value);
        EXPECT_EQ(outcome->value->contentType, c.expected);
        EXPECT_TRUE(outcome->value->path.startsWith(AppPaths::workFolderParent() + u'/'));
        EXPECT_FALSE(outcome->value->path.contains(QStringLiteral("with")));
        // The file stays in place after the task has ended, and removing it is left to the caller.
        QFile file(outcome->value->path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), body);
        QFile::remove(outcome->value->path);
    }
    // The profile was loaded once, before the first download.
    EXPECT_EQ(service.calls(QStringLiteral("ssuserInfos.php")).size(), 1);
}

TEST_F(MediaDownloadTest, FailuresLeaveNothingAndNeverShowTheKeys)
{
    // One download that must fail, with the size cap it is given.
    struct Case {
        const char* name;
        QUrl url;
        qint64 maxBytes;
        bool requested; // whether the address may be asked at all
    };
    // 65,536 bytes, four times the cap of 16,384 that its row allows.
    const QByteArray big(64 * 1024, 'v');
    const QUrl missing =
        service.serveMedia(QStringLiteral("missing.png"), answer(404, "Erreur : media absent"));
    // The same absent file, now with the account's password in the address, so that a log line
    // quoting the whole address would give it away.
    QUrl withKeys = missing;
    withKeys.setQuery(QStringLiteral("ssid=alice&sspassword=") + QString::fromUtf8(password));
    // Media come only from the service's own address: another port is another host.
    LoopbackHttpServer elsewhere;
    elsewhere.answer(QStringLiteral("/cover.png"), answer(200, "png", "image/png"));
    // The first address belongs to the service and may be asked; the redirect leads to another
    // port and must not be followed.
    const QUrl moved = service.serveMedia(
        QStringLiteral("moved.png"),
        CannedResponse::redirect(302, elsewhere.url(QStringLiteral("/cover.png")).toString()));
    const std::vector<Case> cases{
        {"404", missing, ScreenScraperAPI::maxImageBytes, true},
        {"404 with the account's keys", withKeys, ScreenScraperAPI::maxImageBytes, true},
        {"larger than the cap", service.serveMedia(QStringLiteral("big.mp4"), answer(200, big, "video/mp4")),
         16 * 1024, true},
        {"plain http to another host", QUrl(QStringLiteral("http://media.example.com/cover.png")),
         ScreenScraperAPI::maxImageBytes, false},
        {"no host", QUrl(QStringLiteral("https:///cover.png")), ScreenScraperAPI::maxImageBytes, false},
        {"redirect to another host", moved, ScreenScraperAPI::maxImageBytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = service.calls().size();
        // Captures what is printed during this row alone, so the failure line and the password
        // check refer to this download.
        StdoutCapture output;
        const auto outcome = runTask(client->downloadMediaToTemp(c.url, c.maxBytes));
        const QString log = QString::fromUtf8(output.text());
        const auto error = outcome->errorAs<ScreenScraperError>();
        ASSERT_TRUE(error);
        // The causes differ, but the caller gets the same kind and text for each of them; the
        // detail goes to the log.
        EXPECT_EQ(error->kind(), ScreenScraperError::Kind::networkError);
        EXPECT_EQ(error->payload(), QStringLiteral("Failed to download media"));
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(u' ').toStdString();
        EXPECT_FALSE(log.contains(QString::fromUtf8(password))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("❌ [Download] Failed: "))) << log.toStdString();
        // Counted only for addresses that must be refused before anything is sent; the other rows
        // do reach the service.
        if (!c.requested) {
            EXPECT_EQ(service.calls().size(), before);
        }
    }
    // The redirect row would have left a request here if the client had followed it.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(MediaDownloadTest, ACancelEndsTheTransferAtOnce)
{
    // 200 KB are promised but the body stops after 32 KB, so the transfer can neither finish nor
    // fail by itself while the test waits.
    CannedResponse stalled = answer(200, QByteArray(200 * 1024, 'v'), "video/mp4");
    stalled.stallAfter = 32 * 1024;
    const QUrl url = service.serveMedia(QStringLiteral("video.mp4"), stalled);
    // Only a cancel can end it: the idle time-out is far longer than the test's wait.
    ASSERT_TRUE(runTask(client->loadUserProfile())->value);
    // Taken after the profile has loaded, so the bytes counted from here on are those of the
    // video.
    const qint64 before = service.bodyBytesSent();
    CancelToken cancel;
    const auto outcome = startTask(client->downloadMediaToTemp(url, ScreenScraperAPI::maxVideoBytes, cancel));
    // Cancelling before the body has begun would test the wait for an answer instead of a running
    // transfer.
    ASSERT_TRUE(
        processEventsUntil([&] { return service.bodyBytesSent() >= before + stalled.stallAfter; }, 10000))
        << "the body did not begin";
    cancel.cancel();
    processEventsUntil([&] { return outcome->done; }, 10000);
    // Released only after the wait, since an earlier release would let the transfer end normally
    // and hide a cancel that did nothing. It comes before the assertion so that the service is
    // released even when that fails.
    service.releaseStalled();
    ASSERT_TRUE(outcome->done);
    // A cancel must stay distinct from a failure: it arrives as TaskCancelled and is not turned
    // into the usual download error.
    EXPECT_TRUE(outcome->errorAs<TaskCancelled>());
    EXPECT_FALSE(outcome->errorAs<ScreenScraperError>());
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_F(MediaDownloadTest, ACancelBeforeItsTurnSendsNothing)
{
    const QUrl url = service.serveMedia(QStringLiteral("cover.png"), answer(200, "png", "image/png"));
    ASSERT_TRUE(runTask(client->loadUserProfile())->value);
    const qsizetype before = service.calls().size();
    CancelToken cancel;
    // The account allows one start per spacing: the second download waits for its turn.
    const auto first = startTask(client->downloadMediaToTemp(url, ScreenScraperAPI::maxImageBytes));
    const auto second = startTask(client->downloadMediaToTemp(url, ScreenScraperAPI::maxImageBytes, cancel));
    // Both downloads have been started and the first holds the turn, so the cancel meets the
    // second while it is still waiting.
    cancel.cancel();
    processEventsUntil([&] { return first->done && second->done; }, 10000);
    EXPECT_TRUE(first->value);
    EXPECT_TRUE(second->errorAs<TaskCancelled>());
    // The one added call is the first download's, so the cancelled one never reached the service.
    EXPECT_EQ(service.calls().size(), before + 1);
    if (first->value)
        QFile::remove(first->value->path);
}

TEST_F(MediaDownloadTest, ATrickleEndsAndLetsTheAccountsOtherRequestsThrough)
{
    ScreenScraperTimings timings = scaledTimings();
    // The floor is 1,024 bytes per 200 ms. The trickle below sends one byte every 20 ms, about 10
    // per window, and is far under it.
    timings.mediaFloorBytes = 1024;
    timings.mediaFloorWindow = ms(200);
    // The timings are passed in when a client is created, so the fixture's client is replaced
    // before anything is requested.
    client = ScreenScraperAPI::create(timings);
    CannedResponse trickle = answer(200, QByteArray(64 * 1024, 'v'), "video/mp4");
    trickle.chunkSize = 1;
    trickle.chunkIntervalMs = 20;
    const QUrl slow = service.serveMedia(QStringLiteral("slow.mp4"), trickle);
    const QUrl cover = service.serveMedia(QStringLiteral("cover.png"), answer(200, "png", "image/png"));
    ASSERT_TRUE(runTask(client->loadUserProfile())->value);
    // With room for one request, the cover can pass only once the slow transfer has given up its
    // place.
    ASSERT_EQ(client->requests().gateCapacity(), 1);

    const auto first = startTask(client->downloadMediaToTemp(slow, ScreenScraperAPI::maxVideoBytes));
    const auto second = startTask(client->downloadMediaToTemp(cover, ScreenScraperAPI::maxImageBytes));
    // At one byte per 20 ms the 64 KB body would need over twenty minutes, so ending within this
    // wait shows that the client broke it off.
    processEventsUntil([&] { return first->done && second->done; }, 20000);
    const auto error = first->errorAs<ScreenScraperError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->payload(), QStringLiteral("Failed to download media"));
    ASSERT_TRUE(second->value);
    QFile::remove(second->value->path);
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_F(MediaDownloadTest, AMediaFileAt2800BytesASecondNeverHoldsUpASearchOnAOneThreadAccount)
{
    ScreenScraperTimings timings = scaledTimings();
    // 32 KB/s on average once the first second has passed.
    timings.mediaFloorBytes = 32 * 1024;
    timings.mediaFloorWindow = ms(1000);
    client = ScreenScraperAPI::create(timings);
    CannedResponse trickle = answer(200, QByteArray(1024 * 1024, 'v'), "video/mp4");
    // 280 bytes every 100 ms make 2,800 a second against a floor of 32,768. The whole megabyte
    // would take more than six minutes.
    trickle.chunkSize = 280;
    trickle.chunkIntervalMs = 100;
    const QUrl slow = service.serveMedia(QStringLiteral("slow.mp4"), trickle);
    service.answer(QStringLiteral("jeuRecherche.php"), R"({"response": {"jeux": [{"id": "8"}]}})");
    ASSERT_TRUE(runTask(client->loadUserProfile())->value);
    ASSERT_EQ(client->requests().gateCapacity(), 1);

    StdoutCapture output;
    const auto media = startTask(client->downloadMediaToTemp(slow, ScreenScraperAPI::maxVideoBytes));
    ASSERT_TRUE(processEventsUntil([&] { return service.bodyBytesSent() > 0; }, 10000));
    const auto search =
        startTask(client->performGlobalSearch(QStringLiteral("sonic"), 1, QStringLiteral("en")));
    // The search has to finish while the media download is still going, although the account has a
    // single place. The check that the media task is not done is what proves it did not simply
    // wait for the download to end.
    processEventsUntil([&] { return search->done; }, 20000);
    ASSERT_TRUE(search->value);
    EXPECT_EQ(search->value->size(), 1);
    EXPECT_FALSE(media->done);

    processEventsUntil([&] { return media->done; }, 20000);
    const auto error = media->errorAs<ScreenScraperError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->payload(), QStringLiteral("Failed to download media"));
    EXPECT_TRUE(QString::fromUtf8(output.text())
                    .contains(QStringLiteral("❌ [Download] Failed: the media server is too slow for ") +
                              slow.toString()))
        << output.text().toStdString();
    // Fewer bytes than the full body show that the transfer was broken off and did not run to its
    // end.
    EXPECT_LT(service.bodyBytesSent(), 1024 * 1024);
    EXPECT_TRUE(workFiles().isEmpty());
}
