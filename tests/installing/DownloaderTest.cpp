/*
 * These tests run Downloader::download against a loopback HTTP server that returns canned
 * responses, and check the stored file, the progress reports and the DownloadError. The fixture
 * holds the server, the cancel slot and the progress list, which the downloads of one test share.
 * A download is asynchronous: start() only launches it, and its outcome fills in while the test
 * processes events, which run() does until the outcome is done. Responses therefore have to be
 * registered before the download starts. Failure tests also check that the target folder is left
 * empty.
 */
#include "installing/Downloader.h"
#include "support/FileTree.h"
#include "support/HangUpServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/PatternBody.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

using Kind = DownloadError::Kind;

namespace {

class DownloaderTest : public ::testing::Test {
  protected:
    // Returns at once, with the outcome still open. The progress callback captures the fixture, so
    // reports from every download started here land in the same list.
    std::shared_ptr<TaskOutcome<QString>> start(const QString& path, Downloader::Options options = {})
    {
        // A folder set by the caller wins; otherwise the file goes to the fixture's own subfolder.
        options.folder = options.folder.isEmpty() ? folder() : options.folder;
        return startTask(Downloader::download(
            server.url(path), slot, [this](double f) { progress.append(f); }, options));
    }
    // The result of the wait is dropped, so a test that must know whether the download ended
    // asserts outcome->done itself.
    std::shared_ptr<TaskOutcome<QString>> run(const QString& path, Downloader::Options options = {})
    {
        auto outcome = start(path, options);
        processEventsUntil([&] { return outcome->done; });
        return outcome;
    }
    // The fixture never creates this folder, so a successful download also shows that the
    // downloader makes it.
    QString folder() const { return dir.filePath(QStringLiteral("tmp")); }

    QTemporaryDir dir;
    LoopbackHttpServer server;
    DownloadSlot slot;
    QList<double> progress;
};

} // namespace

TEST_F(DownloaderTest, StoresTheBodyInAFreshFile)
{
    const QByteArray big = bodyOfSize(300 * 1024);
    struct Case {
        const char* name;
        CannedResponse response;
        QByteArray expected;
        bool reportsProgress;
    };
    // The fourth value tells whether the length is announced. The last one is the number of body
    // bytes after which the server stalls, with -1 for no stall.
    CannedResponse throttled{200, big, {}, true, 16 * 1024, 2, -1};
    CannedResponse noLength{200, big, {}, false, 64 * 1024, 0, -1};
    CannedResponse empty{200, {}, {}, true, 0, 0, -1};
    const std::vector<Case> cases{
        {"whole body at once", CannedResponse{200, "shader pack", {}, true, 0, 0, -1}, "shader pack", true},
        {"throttled body in pieces", throttled, big, true},
        {"no content length", noLength, big, false},
        {"empty body", empty, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reports left from the row before would break the rows that expect none.
        progress.clear();
        // The label becomes the path, so "empty body" is served at "/file-empty-body" and no two
        // rows share a response.
        const QString path = QStringLiteral("/file-%1").arg(c.name).replace(u' ', u'-');
        server.answer(path, c.response);
        const auto outcome = run(path);
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error);
        const QString result = *outcome->value;
        // The name ends in an upper-case UUID, and the closing $ shows that nothing from the
        // server's path is added after it.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("/Zorvane-Download-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                .match(result)
                .hasMatch())
            << result.toStdString();
        EXPECT_EQ(QFileInfo(result).absolutePath(), folder());
        EXPECT_EQ(FileTree::read(result), c.expected);
        if (c.reportsProgress) {
            ASSERT_FALSE(progress.isEmpty());
            EXPECT_EQ(progress.last(), 1.0);
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
            EXPECT_LT(progress.size(), 50); // thinned out, not one report per received block
        } else {
            // A fraction needs a total above zero, so an unannounced length and an empty body both
            // give no reports.
            EXPECT_TRUE(progress.isEmpty());
        }
        QFile::remove(result);
    }
    EXPECT_EQ(server.requests().first().method, "GET");
}

TEST_F(DownloaderTest, RedirectsAreFollowedAndTheFinalStatusDecides)
{
    CannedResponse withBody = CannedResponse::redirect(302, QStringLiteral("/new"));
    // The redirect carries a body of its own, which must not end up in the file: the content has
    // to be exactly "moved".
    withBody.body = "<html>moved to /new</html>";
    server.answer(QStringLiteral("/old"), withBody);
    server.answer(QStringLiteral("/new"), CannedResponse{200, "moved", {}, true, 0, 0, -1});
    const auto moved = run(QStringLiteral("/old"));
    ASSERT_TRUE(moved->value);
    EXPECT_EQ(FileTree::read(*moved->value), "moved");

    server.answer(QStringLiteral("/gone"),
                  CannedResponse::redirect(301, server.url(QStringLiteral("/missing")).toString()));
    const auto gone = run(QStringLiteral("/gone"));
    const auto error = gone->errorAs<DownloadError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::httpStatus);
    // The status comes from the end of the redirect chain, but the message names the address that
    // was asked for, "/gone", and not "/missing".
    EXPECT_EQ(error->description(), QStringLiteral("Server returned HTTP 404 for ") +
                                        server.url(QStringLiteral("/gone")).toString() + u'.');
}

TEST_F(DownloaderTest, FailuresLeaveNoFileBehind)
{
    const QByteArray big = bodyOfSize(64 * 1024);
    server.answer(QStringLiteral("/missing.7z"),
                  CannedResponse{404, "<html>not here</html>", {}, true, 0, 0, -1});
    server.answer(QStringLiteral("/broken"), CannedResponse{500, {}, {}, true, 0, 0, -1});
    // A long error page is cut off; the status still decides the message.
    server.answer(QStringLiteral("/long-error"),
                  CannedResponse{503, bodyOfSize(1024 * 1024), {}, true, 8192, 0, -1});
    server.answer(QStringLiteral("/unsafe"),
                  CannedResponse::redirect(302, QStringLiteral("http://mirror.example.com/file.zip")));
    server.answer(QStringLiteral("/big"), CannedResponse{200, big, {}, true, 0, 0, -1});
    // With no length announced, the limit can only be noticed while the body arrives, unlike
    // "/big", whose length is known from the headers.
    server.answer(QStringLiteral("/big-unannounced"), CannedResponse{200, big, {}, false, 4096, 0, -1});
    // A core's size announced over its limit: refused before its body comes.
    server.answer(QStringLiteral("/huge"),
                  CannedResponse{200, "x", {{"Content-Length", "67108865"}}, false, 0, 0, -1});
    const QString base = server.url({}).toString();
    struct Case {
        QString path;
        Kind kind;
        QString message;
        // The limit is 1000 bytes unless a row sets its own. 48 * 1024 is 49152, still below the
        // 65536 bytes of "/big". "/huge" announces 67108865, one byte more than 64 * 1024 * 1024,
        // while its real body is a single byte, so only the header can cause the refusal.
        qint64 limit = 1000;
    };
    const std::vector<Case> cases{
        {QStringLiteral("/missing.7z"), Kind::httpStatus,
         QStringLiteral("Server returned HTTP 404 for %1/missing.7z.").arg(base)},
        {QStringLiteral("/broken"), Kind::httpStatus,
         QStringLiteral("Server returned HTTP 500 for %1/broken.").arg(base)},
        {QStringLiteral("/long-error"), Kind::httpStatus,
         QStringLiteral("Server returned HTTP 503 for %1/long-error.").arg(base)},
        {QStringLiteral("/unsafe"), Kind::refused,
         QStringLiteral("Refusing the redirect of %1/unsafe to http://mirror.example.com/file.zip.")
             .arg(base)},
        {QStringLiteral("/big"), Kind::tooLarge,
         QStringLiteral("The download from %1/big is larger than the limit of 1000 bytes.").arg(base)},
        {QStringLiteral("/big-unannounced"), Kind::tooLarge,
         QStringLiteral("The download from %1/big-unannounced is larger than the limit of 1000 bytes.")
             .arg(base)},
        // Limits in the units people read.
        {QStringLiteral("/big"), Kind::tooLarge,
         QStringLiteral("The download from %1/big is larger than the limit of 48 kB.").arg(base), 48 * 1024},
        {QStringLiteral("/huge"), Kind::tooLarge,
         QStringLiteral("The download from %1/huge is larger than the limit of 64 MB.").arg(base),
         64 * 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Downloader::Options options;
        options.maxBytes = c.limit;
        const auto outcome = run(c.path, options);
        ASSERT_TRUE(outcome->done);
        const auto error = outcome->errorAs<DownloadError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->description(), c.message);
        // Checked for each row, so the trace names the download that left a partial file.
        EXPECT_EQ(FileTree::names(folder()), QStringList());
    }
}

TEST_F(DownloaderTest, RefusesAddressesOutsideTheHttpRules)
{
    // Plain http is refused for a host other than loopback, ftp even on loopback, file addresses
    // altogether, and https when the host is missing.
    for (const QString& address :
         {QStringLiteral("http://buildbot.libretro.com/x.zip"), QStringLiteral("ftp://127.0.0.1/x"),
          QStringLiteral("file:///etc/passwd"), QStringLiteral("https:///nohost")}) {
        SCOPED_TRACE(address.toStdString());
        // Calls the downloader directly, because run() can only build addresses on the test
        // server.
        const auto outcome = runTask(Downloader::download(QUrl(address), slot, {}, {}));
        const auto error = outcome->errorAs<DownloadError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::refused);
    }
}

TEST_F(DownloaderTest, AFolderThatCannotBeCreatedFailsBeforeAnyRequest)
{
    // A regular file stands where a parent folder is needed, so creating "file/tmp" fails whatever
    // rights the user has.
    FileTree::write(dir.filePath(QStringLiteral("file")), "x");
    Downloader::Options options;
    options.folder = dir.filePath(QStringLiteral("file/tmp"));
    server.answer(QStringLiteral("/a"), CannedResponse{200, "a", {}, true, 0, 0, -1});
    const auto error = run(QStringLiteral("/a"), options)->errorAs<DownloadError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::fileSystem);
    // The text after the colon is the reason for the failure and is left uncompared.
    EXPECT_TRUE(error->description().startsWith(QStringLiteral("Cannot create ") + options.folder + u':'));
    // "/a" would have been answered with 200, so an empty request list shows that the folder is
    // prepared before the network is used.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(DownloaderTest, CancelStopsOnlyTheSlotsNewestTransferAndLeavesNoFile)
{
    const QByteArray body = bodyOfSize(100 * 1024);
    // Both transfers stall after 10 KiB of their 100 KiB, so neither can finish before the test
    // releases them.
    server.answer(QStringLiteral("/first"), CannedResponse{200, body, {}, true, 0, 0, 10 * 1024});
    server.answer(QStringLiteral("/second"), CannedResponse{200, body, {}, true, 0, 0, 10 * 1024});

    slot.cancel(); // nothing downloaded yet: nothing happens

    const auto first = start(QStringLiteral("/first"));
    // The second download starts only once the first has reported progress, which makes the second
    // clearly the newest in the slot.
    ASSERT_TRUE(processEventsUntil([&] { return !progress.isEmpty(); }));
    const auto second = start(QStringLiteral("/second"));
    // 20 KiB sent in total means that both transfers have reached their stall point and are still
    // open when the cancel comes.
    ASSERT_TRUE(
        processEventsUntil([&] { return server.bodyBytesSent() >= 20 * 1024 && progress.size() >= 2; }));

    slot.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return second->done; }));
    const auto error = second->errorAs<DownloadError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::cancelled);
    // The older transfer must survive the cancel. After the release below it has to deliver its
    // full body, which shows that it was only waiting.
    EXPECT_FALSE(first->done);
    EXPECT_EQ(slot.current(), nullptr);

    server.releaseStalled();
    ASSERT_TRUE(processEventsUntil([&] { return first->done; }));
    ASSERT_TRUE(first->value);
    EXPECT_EQ(FileTree::read(*first->value), body);
    // Exactly one name is left, that of the first download, so the partial file of the cancelled
    // one is gone.
    EXPECT_EQ(FileTree::names(folder()), QStringList{QFileInfo(*first->value).fileName()});

    slot.cancel(); // already cleared
    server.answer(QStringLiteral("/third"), CannedResponse{200, body, {}, true, 0, 0, -1});
    const auto third = run(QStringLiteral("/third"));
    ASSERT_TRUE(third->value);
    slot.cancel(); // stale: the finished transfer is not touched
    EXPECT_EQ(FileTree::read(*third->value), body);
}

TEST_F(DownloaderTest, AnIdleTransferTimesOut)
{
    // Only 100 of the 4096 announced bytes are sent and then nothing more, so it takes the idle
    // timeout to end this transfer.
    server.answer(QStringLiteral("/slow"), CannedResponse{200, bodyOfSize(4096), {}, true, 0, 0, 100});
    Downloader::Options options;
    options.idleTimeout = std::chrono::milliseconds(200);
    const auto outcome = run(QStringLiteral("/slow"), options);
    const auto error = outcome->errorAs<DownloadError>();
    ASSERT_TRUE(error);
    // A timeout counts as a transport error and not as a cancellation, although the downloader
    // ends the transfer itself.
    EXPECT_EQ(error->kind(), Kind::transport);
    EXPECT_EQ(error->description(), QStringLiteral("The download from %1 timed out.")
                                        .arg(server.url(QStringLiteral("/slow")).toString()));
    EXPECT_EQ(FileTree::names(folder()), QStringList());
}

TEST_F(DownloaderTest, AnUnreachableServerIsATransportError)
{
    HangUpServer closed;
    // Listening first yields an address with a real port; once the server is closed, nothing
    // accepts connections there. The URL has to be taken before the close.
    ASSERT_TRUE(closed.listen());
    const QUrl url = closed.url(QStringLiteral("/file.zip"));
    closed.close();
    Downloader::Options options;
    options.folder = folder();
    const auto error = runTask(Downloader::download(url, slot, {}, options))->errorAs<DownloadError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::transport);
    // The wording of the network error is not fixed, so it only has to be present.
    EXPECT_FALSE(error->description().isEmpty());
    EXPECT_EQ(FileTree::names(folder()), QStringList());
}
