/*
 * Exercises the path from a media address to an installed file: the address is checked, the bytes
 * are fetched, their format is detected, and the file is moved under a name made from the ROM and
 * the media type. The download is replaced by a function that writes prepared bytes to a folder
 * and notes its arguments, so requests and leftovers can be checked without a network. Tests
 * compare the files under the ROM root, or under the whole private home, before and after a run.
 * Preferences and the installed-media signal are shared by the application, so the fixture sets
 * the ROM root anew for each test.
 */
#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppPrefs.h"
#include "media/CoverResolver.h"
#include "media/MediaInstallNotifier.h"
#include "platform/LocalFileSystem.h"
#include "scraper/ExistingMediaDetector.h"
#include "scraper/ScreenScraperError.h"
#include "scraper/ScreenScraperMediaPipeline.h"
#include "scraper/ScreenScraperQuery.h"
#include "support/FileTree.h"
#include "support/MediaPrinters.h"
#include "support/MediaSamples.h"
#include "support/PrivateHomeTest.h"
#include "support/QStringPrinter.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

using namespace ScreenScraperMediaPipeline;

namespace {

// Made on first use: the image plugins load once the application exists.
const QByteArray& pngImage()
{
    static const QByteArray bytes = MediaSamples::image("png", 32, 32);
    return bytes;
}
const QByteArray& jpegImage()
{
    static const QByteArray bytes = MediaSamples::image("jpeg", 32, 32);
    return bytes;
}
const QByteArray& webpImage()
{
    static const QByteArray bytes = MediaSamples::image("webp", 32, 32);
    return bytes;
}
const QByteArray& mp4Video()
{
    // The brand at the start is what sets this apart from movVideo: "isom" is installed as .mp4
    // and "qt  " as .mov, with otherwise equal content.
    static const QByteArray bytes = MediaSamples::movie(
        "isom", {MediaSamples::moov(), MediaSamples::box("mdat", QByteArray(20000, '\0'))});
    return bytes;
}
const QByteArray& movVideo()
{
    static const QByteArray bytes = MediaSamples::movie(
        "qt  ", {MediaSamples::moov(), MediaSamples::box("mdat", QByteArray(20000, '\0'))});
    return bytes;
}
const QByteArray& pdfManual()
{
    static const QByteArray bytes = MediaSamples::pdf(4096);
    return bytes;
}
const QByteArray& htmlPage()
{
    // An error page padded to over 2,000 bytes, so that it is refused for its content and not for
    // being tiny.
    static const QByteArray bytes("<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head><body>" +
                                  QByteArray(2000, ' ') + "</body></html>\n");
    return bytes;
}

const QUrl mediaUrl(
    QStringLiteral("https://neoclone.screenscraper.fr/api2/mediaJeu.php?devid=d&ssid=u&media=box-2D"));
// A fixed id lets the video test compare the one carried by the warning with the one passed in.
const QUuid gameID = QUuid::fromString(QStringLiteral("{6a1f4bd2-3f0e-4c7e-9d8b-0f3c1d2e4a5b}"));

// The client's download, answering from the test: the next body goes to a new file in the
// downloads folder, served with the given content type.
struct FakeDownloads {
    QString folder;
    QByteArray body;
    QString contentType = QStringLiteral("image/png");
    // Each request with its size cap, in order; an empty list means that the pipeline refused
    // before downloading.
    QList<std::pair<QUrl, qint64>> calls;

    Download download()
    {
        // The function captures this object, so the object has to outlive the task that calls it.
        // Both are fixture-bound here, as run waits for the task to end.
        return [this](QUrl url, qint64 maxBytes) -> QCoro::Task<DownloadedMedia> {
            calls.append({url, maxBytes});
            // The name is numbered by call and has no extension, so the extension of an installed
            // file cannot have come from it.
            const QString path = folder + QStringLiteral("/download-") + QString::number(calls.size());
            FileTree::write(path, body);
            co_return DownloadedMedia{path, contentType};
        };
    }
};

// Gives each test an empty ROM root with one system folder, plus a separate downloads folder in
// which leftovers would show.
class MediaPipelineTest : public PrivateHomeTest {
  protected:
    void SetUp() override
    {
        PrivateHomeTest::SetUp();
        romRoot = path(QStringLiteral("roms"));
        ASSERT_TRUE(QDir().mkpath(romRoot + QStringLiteral("/Megadrive")));
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("downloads"))));
        AppPrefs::setRomRootPath(romRoot);
        downloads.folder = path(QStringLiteral("downloads"));
    }

    // Builds a path only. The ROM file is not created, because the pipeline needs just its name
    // and folder.
    QString rom(const QString& relative = QStringLiteral("Megadrive/Game1.md")) const
    {
        return romRoot + QLatin1Char('/') + relative;
    }
    QString media(const QString& relative) const { return romRoot + QLatin1Char('/') + relative; }

    // An empty ROM path stands for the default game. The content type stays image/png whatever the
    // body is, so a right result for a video or a PDF must come from the bytes.
    std::shared_ptr<TaskOutcome<QString>> run(const QByteArray& body, SSMediaType type,
                                              bool replaceExisting = false, const QString& romPath = {},
                                              const QUrl& url = mediaUrl)
    {
        downloads.body = body;
        return runTask(downloadAndInstall(downloads.download(), url, gameID,
                                          romPath.isEmpty() ? rom() : romPath, type, replaceExisting,
                                          LocalFileSystem::shared()));
    }
    // The file the run installed, relative to the ROM root.
    static QString installed(const TaskOutcome<QString>& outcome, const QString& root)
    {
        // A run without a file gives a text that no expected path equals, so a comparison fails
        // readably instead of reading an empty optional.
        return outcome.value ? QDir(root).relativeFilePath(*outcome.value) : QStringLiteral("<none>");
    }

    QString romRoot;
    FakeDownloads downloads;
};

TEST(MediaUrlRule, ServiceHostsOnlyAndTlsExceptToThisComputer)
{
    // Three kinds of base address: one with a subdomain, one that is the bare domain, and one on
    // this computer with plain http and a port.
    const QUrl service(QStringLiteral("https://api.screenscraper.fr/api2/"));
    const QUrl twoLabels(QStringLiteral("https://screenscraper.fr/api2/"));
    const QUrl loopback(QStringLiteral("http://127.0.0.1:5555/api2/"));
    // The host rows show that a sibling such as neoclone.screenscraper.fr is accepted for a base
    // at api.screenscraper.fr, while "evilscreenscraper.fr" only ends in the same letters and is
    // refused. With the two-label base the domain is not shortened further, or other.fr would
    // pass. Ports must agree too: an explicit 443 equals the https default, but 8443 is refused,
    // and 5556 is refused for a base on 5555.
    const struct {
        const char* url;
        QUrl base;
        const char* refusal; // nullptr: allowed
    } cases[] = {
        {"https://api.screenscraper.fr/api2/mediaJeu.php?ssid=u", service, nullptr},
        {"https://screenscraper.fr/medias/1/box.png", service, nullptr},
        {"https://neoclone.screenscraper.fr/api2/mediaJeu.php", service, nullptr},
        {"HTTPS://CLONE.ScreenScraper.FR/x", service, nullptr},
        {"http://neoclone.screenscraper.fr/x", service, "Unsupported media URL scheme: http"},
        {"ftp://screenscraper.fr/x", service, "Unsupported media URL scheme: ftp"},
        {"screenscraper.fr/x.png", service, "Unsupported media URL scheme: none"},
        {"file:///etc/passwd", service, "Unsupported media URL scheme: file"},
        {"https://evil.example/x.png", service, "Unsupported media URL host: evil.example"},
        {"https://screenscraper.fr.evil.example/x", service,
         "Unsupported media URL host: screenscraper.fr.evil.example"},
        {"https://evilscreenscraper.fr/x", service, "Unsupported media URL host: evilscreenscraper.fr"},
        {"https://fr/x", service, "Unsupported media URL host: fr"},
        {"http://127.0.0.1:5555/x", service, "Unsupported media URL host: 127.0.0.1:5555"},
        {"https://neoclone.screenscraper.fr:443/x", service, nullptr},
        {"https://neoclone.screenscraper.fr:8443/x", service,
         "Unsupported media URL host: neoclone.screenscraper.fr:8443"},
        {"https://api.screenscraper.fr:19905/x", service,
         "Unsupported media URL host: api.screenscraper.fr:19905"},
        {"https://api.screenscraper.fr/x", QUrl(QStringLiteral("https://api.screenscraper.fr:19902/api2/")),
         "Unsupported media URL host: api.screenscraper.fr"},
        {"https://www.screenscraper.fr/x", twoLabels, nullptr},
        {"https://other.fr/x", twoLabels, "Unsupported media URL host: other.fr"},
        {"http://127.0.0.1:5555/media/box.png", loopback, nullptr},
        {"http://127.0.0.1:5556/media/box.png", loopback, "Unsupported media URL host: 127.0.0.1:5556"},
        {"https://screenscraper.fr/x", loopback, "Unsupported media URL host: screenscraper.fr"},
        {"https://screenscraper.fr/x", QUrl(), "Unsupported media URL host: screenscraper.fr"},
    };
    for (const auto& c : cases) {
        // The function returns the reason for a refusal, or nothing when the address is allowed,
        // so the null in a row maps to an empty optional.
        const auto refusal = mediaUrlRefusal(QUrl(QString::fromUtf8(c.url)), c.base);
        EXPECT_EQ(refusal, c.refusal ? std::optional(QString::fromUtf8(c.refusal)) : std::nullopt) << c.url;
    }
}

// One media type with the bytes served for it, the path it must get and the size cap the download
// must be given.
struct NamingCase {
    const char* name;
    SSMediaType type;
    // A function instead of the bytes, so the table can be set up without making an image before
    // the application exists.
    const QByteArray& (*body)();
    const char* installed;
    qint64 cap;
};

class MediaNaming : public MediaPipelineTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(MediaNaming, InstalledUnderTheTypesNameWithTheDetectedExtension)
{
    const NamingCase& c = GetParam();
    const auto outcome = run(c.body(), c.type);
    ASSERT_TRUE(outcome->done);
    // When the error is of another type, a default MediaInstallError supplies the text, so the
    // message itself cannot fail.
    ASSERT_FALSE(outcome->error)
        << outcome->errorAs<MediaInstallError>().value_or(MediaInstallError()).text().toStdString();
    EXPECT_EQ(installed(*outcome, romRoot), QString::fromUtf8(c.installed));
    EXPECT_EQ(FileTree::read(*outcome->value), c.body());
    ASSERT_EQ(downloads.calls.size(), 1);
    EXPECT_EQ(downloads.calls[0].second, c.cap);
    // The temporary file must be gone from the downloads folder once its content has been
    // installed.
    EXPECT_EQ(FileTree::names(downloads.folder), QStringList());
    // The next run's check takes the file as present.
    EXPECT_EQ(ExistingMediaDetector(LocalFileSystem::shared()).existingFile(rom(), c.type), outcome->value);
}

// Decimal megabytes, so the cap for an image is 20,000,000 bytes and not 20 times 1,048,576.
constexpr qint64 MB = 1000 * 1000;

// The cap follows the type asked for, not the content found: a PNG may have 20 MB as a cover but
// 100 MB as a manual. A 2D front and a 3D box share one name, so either is installed as the game's
// cover. The names in the rows become part of the test names, which must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Types, MediaNaming,
    ::testing::Values(
        NamingCase{"boxFrontJpeg", SSMediaType::boxFront, jpegImage, "Covers/Megadrive/Game1.jpg", 20 * MB},
        NamingCase{"box3DPng", SSMediaType::box3D, pngImage, "Covers/Megadrive/Game1.png", 20 * MB},
        NamingCase{"wheel", SSMediaType::wheel, pngImage, "Thumbs/Megadrive/Game1_thumb.png", 20 * MB},
        NamingCase{"marqueeWebp", SSMediaType::marquee, webpImage, "Thumbs/Megadrive/Game1_marquee.webp",
                   20 * MB},
        NamingCase{"videoMp4", SSMediaType::video, mp4Video, "Videos/Megadrive/Game1_video.mp4", 300 * MB},
        NamingCase{"videoMov", SSMediaType::video, movVideo, "Videos/Megadrive/Game1_video.mov", 300 * MB},
        NamingCase{"screenshot", SSMediaType::screenshot, jpegImage,
                   "Screenshots/Megadrive/Game1_screenshot.jpg", 20 * MB},
        NamingCase{"titleScreen", SSMediaType::titleScreen, pngImage,
                   "Screenshots/Megadrive/Game1_titlescreen.png", 20 * MB},
        NamingCase{"fanart", SSMediaType::fanart, jpegImage, "Fanart/Megadrive/Game1_fanart.jpg", 20 * MB},
        NamingCase{"cartridge", SSMediaType::cartridge, pngImage, "Cartridges/Megadrive/Game1_cartridge.png",
                   20 * MB},
        NamingCase{"manualPdf", SSMediaType::manual, pdfManual, "Manuals/Megadrive/Game1_manual.pdf",
                   100 * MB},
        NamingCase{"manualPng", SSMediaType::manual, pngImage, "Manuals/Megadrive/Game1_manual.png",
                   100 * MB},
        NamingCase{"manualWebp", SSMediaType::manual, webpImage, "Manuals/Megadrive/Game1_manual.webp",
                   100 * MB}),
    [](const ::testing::TestParamInfo<NamingCase>& info) { return std::string(info.param.name); });

TEST_F(MediaPipelineTest, RefusedAddressesAreNeverRequested)
{
    // Plain http to a real service host, a foreign host, and an address with no scheme or host.
    for (const char* url :
         {"http://neoclone.screenscraper.fr/x.png", "https://evil.example/x.png", "x.png"}) {
        const auto outcome = run(pngImage(), SSMediaType::boxFront, false, {}, QUrl(QString::fromUtf8(url)));
        ASSERT_TRUE(outcome->done);
        const auto error = outcome->errorAs<ScreenScraperError>();
        ASSERT_TRUE(error) << url;
        // A refused address is an API error, unlike a failed transfer, which ends as a network
        // error.
        EXPECT_EQ(error->kind(), ScreenScraperError::Kind::apiError);
    }
    EXPECT_TRUE(downloads.calls.isEmpty());
    EXPECT_FALSE(QDir(media(QStringLiteral("Covers"))).exists());
}

TEST_F(MediaPipelineTest, ContentNotOfTheTypeChangesNothing)
{
    // The game already has a cover and a video, and the runs below ask to replace them, so a check
    // made too late would cost it one of these files.
    FileTree::write(media(QStringLiteral("Covers/Megadrive/Game1.png")), pngImage());
    FileTree::write(media(QStringLiteral("Videos/Megadrive/Game1_video.mp4")), mp4Video());
    // The page is refused as unrecognized because no media format fits it. The other two are valid
    // files of the wrong kind for the type asked for.
    const struct {
        const char* name;
        QByteArray body;
        SSMediaType type;
        MediaValidationError::Case expected;
    } cases[] = {
        {"html page served as image/png", htmlPage(), SSMediaType::boxFront,
         MediaValidationError::Case::unrecognizedFormat},
        {"image for a video", pngImage(), SSMediaType::video, MediaValidationError::Case::wrongKind},
        {"pdf for a cover", pdfManual(), SSMediaType::boxFront, MediaValidationError::Case::wrongKind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = run(c.body, c.type, true);
        ASSERT_TRUE(outcome->done);
        const auto error = outcome->errorAs<MediaInstallError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, MediaInstallError::Case::validationFailed);
        ASSERT_TRUE(error->validation);
        EXPECT_EQ(error->validation->kind, c.expected);
        EXPECT_EQ(FileTree::names(downloads.folder), QStringList());
    }
    // Checked after the whole table: the same two files must remain, with nothing added beside
    // them.
    EXPECT_EQ(FileTree::files(romRoot),
              QStringList({"Covers/Megadrive/Game1.png", "Videos/Megadrive/Game1_video.mp4"}));
    EXPECT_EQ(FileTree::read(media(QStringLiteral("Covers/Megadrive/Game1.png"))), pngImage());
}

TEST_F(MediaPipelineTest, VideoPlayerIsWarnedOnlyBeforeAReplacement)
{
    QList<QByteArray> seenAtWarning;
    QList<QVariant> warnedGames;
    const QString destination = media(QStringLiteral("Videos/Megadrive/Game1_video.mp4"));
    const ObservationToken token =
        AppEventBus::observe(AppEvent::screenScraperWillReplaceVideo, [&](const QVariantMap& payload) {
            warnedGames.append(payload.value(AppEventKey::gameID));
            // Reads the destination inside the handler, which records whether the old file was
            // still there when the warning came.
            seenAtWarning.append(FileTree::read(destination));
        });

    // Nothing exists at the destination yet, so there is nothing a player could have open and no
    // warning may be sent.
    ASSERT_FALSE(run(mp4Video(), SSMediaType::video)->error);
    EXPECT_TRUE(warnedGames.isEmpty());

    // A different brand and filling make this movie differ from the first, so old and new content
    // can be told apart.
    const QByteArray newer = MediaSamples::movie(
        "mp42", {MediaSamples::moov(), MediaSamples::box("mdat", QByteArray(30000, '\1'))});
    // Replacing is off here, yet the file of the same name is overwritten. The setting decides
    // about variants under other names, not about the destination itself.
    ASSERT_FALSE(run(newer, SSMediaType::video)->error);
    ASSERT_EQ(warnedGames.size(), 1);
    EXPECT_EQ(warnedGames[0].value<QUuid>(), gameID);
    EXPECT_EQ(seenAtWarning[0], mp4Video()); // before the install
    EXPECT_EQ(FileTree::read(destination), newer);
}

TEST_F(MediaPipelineTest, StaleVariantsGoOnlyWhenReplacing)
{
    // The two installs add Game1.jpg and Game1_manual.png in both rows. Without replacing, the
    // older files stay next to them. With it, Game1.PNG, the cover in "Sega Megadrive" and the PDF
    // manual go, being the same media under another extension or folder name, while
    // Game1_cover.png has a different base name and stays.
    const struct {
        bool replaceExisting;
        QStringList left;
    } cases[] = {
        {false,
         {"Covers/Megadrive/Game1.PNG", "Covers/Megadrive/Game1.jpg", "Covers/Megadrive/Game1_cover.png",
          "Covers/Sega Megadrive/Game1.png", "Manuals/Megadrive/Game1_manual.pdf",
          "Manuals/Megadrive/Game1_manual.png"}},
        {true,
         {"Covers/Megadrive/Game1.jpg", "Covers/Megadrive/Game1_cover.png",
          "Manuals/Megadrive/Game1_manual.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replaceExisting);
        // Each row starts from a cleared root, or files left by the first row would count in the
        // second.
        QDir(romRoot).removeRecursively();
        FileTree::write(media(QStringLiteral("Covers/Megadrive/Game1.PNG")), pngImage());
        FileTree::write(media(QStringLiteral("Covers/Sega Megadrive/Game1.png")), pngImage());
        FileTree::write(media(QStringLiteral("Covers/Megadrive/Game1_cover.png")),
                        pngImage()); // another name
        FileTree::write(media(QStringLiteral("Manuals/Megadrive/Game1_manual.pdf")), pdfManual());

        // Cover and manual are installed one after the other, so each must clear only its own kind
        // of variant.
        ASSERT_FALSE(run(jpegImage(), SSMediaType::boxFront, c.replaceExisting)->error);
        ASSERT_FALSE(run(pngImage(), SSMediaType::manual, c.replaceExisting)->error);
        EXPECT_EQ(FileTree::files(romRoot), c.left);
    }
}

TEST_F(MediaPipelineTest, LookupsSeeTheNewFileAtOnce)
{
    FileTree::write(media(QStringLiteral("Covers/Megadrive/Game1.png")), pngImage());
    // This lookup matters for its side effect: without a remembered answer, the later lookup could
    // not show that an install drops it.
    ASSERT_EQ(CoverResolver::findCover(rom()),
              media(QStringLiteral("Covers/Megadrive/Game1.png"))); // now cached
    QSignalSpy announced(&MediaInstallNotifier::shared(), &MediaInstallNotifier::mediaInstalled);

    ASSERT_FALSE(run(jpegImage(), SSMediaType::boxFront, true)->error);
    EXPECT_EQ(CoverResolver::findCover(rom()), media(QStringLiteral("Covers/Megadrive/Game1.jpg")));
    ASSERT_EQ(announced.size(), 1);
    // The signal carries the ROM path first and the installed file second, so a listener can tell
    // which game to refresh.
    EXPECT_EQ(announced[0][0].toString(), rom());
    EXPECT_EQ(announced[0][1].toString(), media(QStringLiteral("Covers/Megadrive/Game1.jpg")));
}

TEST_F(MediaPipelineTest, RomNamesThatLeadOutOfTheMediaFolderWriteNothing)
{
    // Taken over the private home and not just the ROM root, so that a file written one level too
    // high is noticed.
    const QStringList before = FileTree::files(path(QString()));
    // The first two contain a ".." step. The others are odd only once the extension is dropped:
    // ".md" leaves an empty name and "...md" leaves "..", neither of which can name a media file.
    for (const QString& romPath :
         {rom(QStringLiteral("Megadrive/../Game1.md")), rom(QStringLiteral("..")),
          rom(QStringLiteral("Megadrive/.md")), rom(QStringLiteral("Megadrive/...md"))}) {
        SCOPED_TRACE(romPath.toStdString());
        const auto outcome = run(pngImage(), SSMediaType::boxFront, true, romPath);
        ASSERT_TRUE(outcome->done);
        const auto error = outcome->errorAs<MediaInstallError>();
        ASSERT_TRUE(error);
        // The refusal comes from the install step, after the address has been accepted, so it
        // differs from the error for a refused address.
        EXPECT_EQ(error->kind, MediaInstallError::Case::stagingFailed);
    }
    EXPECT_EQ(FileTree::files(path(QString())), before);
}

TEST_F(MediaPipelineTest, LinkedMediaFoldersAreFollowedOnlyInsideTheRoot)
{
    const QString outside = path(QStringLiteral("elsewhere"));
    // A link is judged by where it ends, not by being a link: the last two rows stay under the
    // root and are followed, the others leave it or end nowhere and are refused. The relative
    // target counts from the folder holding the link, so "../Artwork/MD" seen from Covers is
    // Artwork/MD.
    const struct {
        const char* name;
        const char* link; // relative to the ROM root
        QString target;
        const char* installed; // relative to the ROM root; nullptr: refused
    } cases[] = {
        {"media folder leading out", "Covers", outside, nullptr},
        {"system folder leading out", "Covers/Megadrive", outside, nullptr},
        {"link leading nowhere", "Covers", path(QStringLiteral("missing")), nullptr},
        {"link up to the root's parent", "Covers/Megadrive", path(QString()), nullptr},
        {"media folder kept elsewhere in the root", "Covers", romRoot + QStringLiteral("/Artwork"),
         "Artwork/Megadrive/Game1.png"},
        {"relative link inside the root", "Covers/Megadrive", QStringLiteral("../Artwork/MD"),
         "Artwork/MD/Game1.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree and the outside folder are built afresh for each row, since a link from the row
        // before would stand in the way of the next one.
        QDir(romRoot).removeRecursively();
        QDir(outside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_TRUE(QDir().mkpath(romRoot + QStringLiteral("/Megadrive")));
        ASSERT_TRUE(QDir().mkpath(romRoot + QStringLiteral("/Artwork/MD")));
        const QString link = media(QString::fromUtf8(c.link));
        // Creates the folder that will hold the link but not the link's own name, which must still
        // be free when the link is made.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_TRUE(QFile::link(c.target, link));
        // Taken once the link exists, so the comparison after a refusal shows only what the run
        // itself changed.
        const QStringList before = FileTree::files(path(QString()));

        const auto outcome = run(pngImage(), SSMediaType::boxFront);
        ASSERT_TRUE(outcome->done);
        if (c.installed) {
            ASSERT_FALSE(outcome->error);
            const QDir realRoot(QFileInfo(romRoot).canonicalFilePath());
            // Both sides are resolved to real paths first, so the result names the place where the
            // file truly lies, such as Artwork/Megadrive, even if the returned path goes through
            // Covers.
            EXPECT_EQ(realRoot.relativeFilePath(QFileInfo(*outcome->value).canonicalFilePath()),
                      QString::fromUtf8(c.installed));
            EXPECT_EQ(FileTree::read(media(QString::fromUtf8(c.installed))), pngImage());
            continue;
        }
        const auto error = outcome->errorAs<MediaInstallError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, MediaInstallError::Case::stagingFailed);
        EXPECT_TRUE(error->message.contains(QStringLiteral("outside the ROM root")))
            << error->message.toStdString();
        EXPECT_EQ(FileTree::files(path(QString())), before);
        // The target of the dangling link must not come into being as a side effect of creating
        // the media folders.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing"))));
    }
}

TEST_F(MediaPipelineTest, StaleVariantsAreRemovedOnlyInsideTheRoot)
{
    const QString outside = path(QStringLiteral("elsewhere"));
    FileTree::write(outside + QStringLiteral("/Game1.png"), pngImage());
    ASSERT_TRUE(QDir().mkpath(media(QStringLiteral("Covers"))));
    // "Sega Megadrive" is a folder name whose Game1.png is removed as a stale variant in the test
    // above; here it is a link that leads out of the root.
    ASSERT_TRUE(QFile::link(outside, media(QStringLiteral("Covers/Sega Megadrive"))));

    ASSERT_FALSE(run(jpegImage(), SSMediaType::boxFront, true)->error);
    // The new cover is installed as usual, but the clean-up must not follow the link and delete
    // the file outside.
    EXPECT_EQ(FileTree::read(outside + QStringLiteral("/Game1.png")), pngImage());
    EXPECT_EQ(FileTree::read(media(QStringLiteral("Covers/Megadrive/Game1.jpg"))), jpegImage());
}

TEST_F(MediaPipelineTest, NoRomRootFailsAndLeavesNoDownload)
{
    // Undoes the root set by the fixture. The folders still exist on disk, so the failure comes
    // from the preference alone.
    AppPrefs::setRomRootPath(std::nullopt);
    const auto outcome = run(pngImage(), SSMediaType::boxFront);
    ASSERT_TRUE(outcome->done);
    const auto error = outcome->errorAs<ScreenScraperError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->payload(), QStringLiteral("ROM root not configured"));
    EXPECT_EQ(FileTree::names(downloads.folder), QStringList());
}

} // namespace
