/*
 * Takes media from a local service through the client's real download and the install pipeline
 * into a ROM folder. The tests cover the way the two halves fit together: a served file is
 * installed and found by the cover lookup, a bad body is dropped, and an address off the service
 * is refused. After an install or a failed validation the work folder must be empty.
 */
#include "ServiceFixture.h"

#include "media/CoverResolver.h"
#include "platform/AppPaths.h"
#include "platform/LocalFileSystem.h"
#include "scraper/ScreenScraperError.h"
#include "scraper/ScreenScraperMediaPipeline.h"
#include "support/FileTree.h"
#include "support/MediaPrinters.h"
#include "support/MediaSamples.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// The pipeline with the client's own download, against the stand-in service.
class MediaPipelineServiceTest : public ServiceFixture {
  protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        romRoot = path(QStringLiteral("roms"));
        ASSERT_TRUE(QDir().mkpath(romRoot + QStringLiteral("/Megadrive")));
        AppPrefs::setRomRootPath(romRoot);
    }

    // Installs as a front cover with replacing switched on; a new id is enough, as these tests do
    // not look at the game's events.
    std::shared_ptr<TaskOutcome<QString>> run(const QUrl& url)
    {
        return runTask(ScreenScraperMediaPipeline::downloadAndInstall(
            client, url, QUuid::createUuid(), rom, SSMediaType::boxFront, true, LocalFileSystem::shared()));
    }
    static QStringList workFiles()
    {
        return QDir(AppPaths::workFolderParent())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    static CannedResponse served(const QByteArray& body, const QByteArray& contentType)
    {
        CannedResponse response;
        response.body = body;
        response.headers = {{"Content-Type", contentType}};
        return response;
    }

    QString romRoot;
    // Only the path matters: the media folder and file name are derived from it, and these tests
    // never create the ROM itself.
    QString rom = path(QStringLiteral("roms/Megadrive/Game1.md"));
};

TEST_F(MediaPipelineServiceTest, ServedCoverIsInstalledAndFoundAtOnce)
{
    // PNG bytes are served under a .jpg address with a JPEG content type. The installed name ends
    // in .png, so the extension follows the content and neither of the two labels.
    const QByteArray png = MediaSamples::image("png", 32, 32);
    const auto outcome = run(service.serveMedia(QStringLiteral("box.jpg"), served(png, "image/jpeg")));
    ASSERT_TRUE(outcome->done);
    ASSERT_TRUE(outcome->value);
    const QString cover = romRoot + QStringLiteral("/Covers/Megadrive/Game1.png");
    EXPECT_EQ(*outcome->value, cover);
    EXPECT_EQ(FileTree::read(cover), png);
    EXPECT_EQ(CoverResolver::findCover(rom), cover);
    EXPECT_EQ(workFiles(), QStringList());
}

TEST_F(MediaPipelineServiceTest, HtmlServedAsAnImageLeavesNothing)
{
    // A page with a successful status and an image content type passes the download, so only the
    // check of its bytes can stop it.
    const QByteArray page = "<html><body>" + QByteArray(4000, ' ') + "quota</body></html>";
    const auto outcome = run(service.serveMedia(QStringLiteral("box.png"), served(page, "image/png")));
    ASSERT_TRUE(outcome->done);
    const auto error = outcome->errorAs<MediaInstallError>();
    ASSERT_TRUE(error);
    ASSERT_TRUE(error->validation);
    EXPECT_EQ(error->validation->kind, MediaValidationError::Case::unrecognizedFormat);
    EXPECT_EQ(workFiles(), QStringList());
    // Not even the folder may appear, so validation has to come before the destination is created.
    EXPECT_FALSE(QDir(romRoot + QStringLiteral("/Covers")).exists());
}

TEST_F(MediaPipelineServiceTest, AddressOffTheServiceIsNeverRequested)
{
    QUrl elsewhere = service.serveMedia(QStringLiteral("box.png"), served("x", "image/png"));
    // Same host and path, but the next port, which is enough to make it a foreign address.
    elsewhere.setPort(elsewhere.port() + 1);
    const auto outcome = run(elsewhere);
    ASSERT_TRUE(outcome->done);
    ASSERT_TRUE(outcome->errorAs<ScreenScraperError>());
    EXPECT_TRUE(service.calls().isEmpty());
}

} // namespace
