/*
 * Checks that the detector finds a game's installed media under a temporary ROM root and passes
 * over files whose content, size or readability rules them out. A table of small file trees drives
 * the candidate checks: each row writes its files, asks for one media type and compares the answer
 * as a path relative to the root. The other tests swap the folder lister or the file system to
 * count accesses or make them fail. One detector stands for one run and keeps the folder listings
 * it has taken, so a test writes its files before the first query that reaches their folder.
 */
#include "scraper/ExistingMediaDetector.h"
#include "core/AppPrefs.h"
#include "platform/LocalFileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/FileTree.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

#include <sys/stat.h>

namespace {

// Fills a signature with zero bytes up to 64, so the 8-byte PNG head gets 56 of them. A head
// already longer than `size` comes back unchanged, since a QByteArray built with a negative length
// is empty.
QByteArray padded(QByteArray head, qsizetype size = 64)
{
    head.append(QByteArray(size - head.size(), '\0'));
    return head;
}

const QByteArray png = padded(QByteArray("\x89PNG\r\n\x1a\n", 8));
const QByteArray jpeg = padded(QByteArray("\xFF\xD8\xFF\xE0", 4));
// The explicit length 16 is needed because the literal holds zero bytes; without it the array
// would end after the fifth byte, before the WEBP mark.
const QByteArray webp = padded(QByteArray("RIFF\x40\0\0\0WEBPVP8 ", 16));
const QByteArray pdf = padded(QByteArray("%PDF-1.4\n"));
const QByteArray html = padded(QByteArray("<html><body>Not found</body></html>"));

// Gives each test an empty ROM root of its own and points the preferences at it. The settings file
// lies in a second temporary folder, so it does not turn up among the media folders.
class ExistingMediaTree : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        AppPrefs::useSettingsFile(settings.filePath(QStringLiteral("Zorvane.conf")));
        AppPrefs::setRomRootPath(root.path());
    }
    // Both temporary folders are deleted with the fixture, so the preferences must not go on using
    // a path inside one of them.
    void TearDown() override { AppPrefs::useSettingsFile({}); }

    QString path(const QString& relative) const { return root.filePath(relative); }
    QString rom(const char* relative) const { return path(QString::fromUtf8(relative)); }
    void write(const char* relative, const QByteArray& data) const
    {
        FileTree::write(path(QString::fromUtf8(relative)), data);
    }
    // Cuts off the random name of the temporary folder so that answers can be compared with fixed
    // text. No answer stays no answer instead of turning into an empty path.
    std::optional<QString> relative(const std::optional<QString>& found) const
    {
        if (!found)
            return std::nullopt;
        return QDir(root.path()).relativeFilePath(*found);
    }

    // A lister that counts the listings of each folder.
    FolderIndex::Lister countingLister()
    {
        // The count goes up before the real listing is made, so a folder that does not exist is
        // counted too. The lambda holds `this`, so a detector using it must not outlive the
        // fixture.
        return [this](const QString& folder) {
            ++listings[QDir(root.path()).relativeFilePath(folder)];
            return FolderIndex::listFolder(folder);
        };
    }

    QTemporaryDir root;
    QTemporaryDir settings;
    QHash<QString, int> listings;
};

struct DetectionCase {
    const char* name;
    SSMediaType type;
    std::vector<std::pair<const char*, QByteArray>> files;
    const char* expected; // relative to the root; nullptr for none
};

// The parameter comes in through WithParamInterface because TestWithParam would add a second
// ::testing::Test base beside the one from the fixture.
class ExistingMediaDetection : public ExistingMediaTree,
                               public ::testing::WithParamInterface<DetectionCase> {};

TEST_P(ExistingMediaDetection, FirstUsableCandidateWins)
{
    const DetectionCase& c = GetParam();
    for (const auto& [file, data] : c.files)
        write(file, data);
    ExistingMediaDetector detector(LocalFileSystem::shared());
    // No case writes the ROM itself; the answer has to come from its path, whose folder and base
    // name select the media.
    const auto found = relative(detector.existingFile(rom("Megadrive/Game1.md"), c.type));
    if (c.expected)
        EXPECT_EQ(found, QString::fromUtf8(c.expected));
    else
        EXPECT_EQ(found, std::nullopt);
}

// Rows with two files settle an order or a fallback: the bare Game1.png beats Game1_cover.png for
// box3D, and a PDF named .png gives way to the next name. Images are judged by content, so a JPEG
// named .png counts while HTML does not. Videos are judged by size alone: 10239 bytes are refused,
// 10240 bytes of 'x' accepted. A PDF is good for a manual but not for a cartridge. A bare thumb
// serves both wheel and marquee, whereas Game1_thumb is no marquee. Row names become test names,
// so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, ExistingMediaDetection,
    ::testing::Values(
        DetectionCase{"capitalExtensionAnsweredAsOnDisk",
                      SSMediaType::boxFront,
                      {{"Covers/Megadrive/Game1.PNG", png}},
                      "Covers/Megadrive/Game1.PNG"},
        DetectionCase{"foldersMatchedIgnoringCase",
                      SSMediaType::boxFront,
                      {{"covers/MEGADRIVE/Game1.jpg", jpeg}},
                      "covers/MEGADRIVE/Game1.jpg"},
        DetectionCase{"pdfUnderAnImageNameIsPassedOver",
                      SSMediaType::boxFront,
                      {{"Covers/Megadrive/Game1.png", pdf}, {"Covers/Megadrive/Game1_cover.jpg", jpeg}},
                      "Covers/Megadrive/Game1_cover.jpg"},
        DetectionCase{"htmlUnderEveryNameIsNone",
                      SSMediaType::boxFront,
                      {{"Covers/Megadrive/Game1.png", html}, {"Covers/Megadrive/Game1_box.webp", html}},
                      nullptr},
        DetectionCase{"extensionNeedNotMatchTheContent",
                      SSMediaType::boxFront,
                      {{"Covers/Megadrive/Game1.png", jpeg}},
                      "Covers/Megadrive/Game1.png"},
        DetectionCase{"bareCoverBeforeSuffixedOne",
                      SSMediaType::box3D,
                      {{"Covers/Megadrive/Game1_cover.png", png}, {"Covers/Megadrive/Game1.png", png}},
                      "Covers/Megadrive/Game1.png"},
        DetectionCase{"otherSystemFolderIsNotLookedAt",
                      SSMediaType::boxFront,
                      {{"Covers/SNES/Game1.png", png}},
                      nullptr},
        DetectionCase{"videoBelowTheMinimum",
                      SSMediaType::video,
                      {{"Videos/Megadrive/Game1_video.mp4", QByteArray(10239, 'x')}},
                      nullptr},
        DetectionCase{"videoAtTheMinimumWhateverItHolds",
                      SSMediaType::video,
                      {{"Videos/Megadrive/Game1_video.mp4", QByteArray(10240, 'x')}},
                      "Videos/Megadrive/Game1_video.mp4"},
        DetectionCase{"m4vVideo",
                      SSMediaType::video,
                      {{"Videos/Megadrive/Game1.m4v", QByteArray(10240, 'x')}},
                      "Videos/Megadrive/Game1.m4v"},
        DetectionCase{"bareThumbCountsAsWheel",
                      SSMediaType::wheel,
                      {{"Thumbs/Megadrive/Game1.jpg", jpeg}},
                      "Thumbs/Megadrive/Game1.jpg"},
        DetectionCase{"bareThumbCountsAsMarquee",
                      SSMediaType::marquee,
                      {{"Thumbs/Megadrive/Game1.jpg", jpeg}},
                      "Thumbs/Megadrive/Game1.jpg"},
        DetectionCase{
            "wheelIsNoMarquee", SSMediaType::marquee, {{"Thumbs/Megadrive/Game1_thumb.png", png}}, nullptr},
        DetectionCase{"shortTitleNameFirst",
                      SSMediaType::titleScreen,
                      {{"Screenshots/Megadrive/Game1_titlescreen.png", png},
                       {"Screenshots/Megadrive/Game1_title.png", png}},
                      "Screenshots/Megadrive/Game1_title.png"},
        DetectionCase{"pngManual",
                      SSMediaType::manual,
                      {{"Manuals/Megadrive/Game1_manual.png", png}},
                      "Manuals/Megadrive/Game1_manual.png"},
        DetectionCase{"webpManual",
                      SSMediaType::manual,
                      {{"Manuals/Megadrive/Game1_manual.webp", webp}},
                      "Manuals/Megadrive/Game1_manual.webp"},
        DetectionCase{
            "pdfManualBeforeImage",
            SSMediaType::manual,
            {{"Manuals/Megadrive/Game1_manual.jpg", jpeg}, {"Manuals/Megadrive/Game1_manual.pdf", pdf}},
            "Manuals/Megadrive/Game1_manual.pdf"},
        DetectionCase{"pdfCartridgeIsNone",
                      SSMediaType::cartridge,
                      {{"Cartridges/Megadrive/Game1_cart.png", pdf}},
                      nullptr}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) { return std::string(info.param.name); });

TEST_F(ExistingMediaTree, NoRomRootTouchesNothing)
{
    AppPrefs::setRomRootPath(std::nullopt);
    FaultyFileSystem fileSystem;
    // Both ways to the disk are watched: the lister counts folder listings, the faulty file system
    // counts info and read calls.
    ExistingMediaDetector detector(fileSystem, countingLister());
    for (const SSMediaType type : SSMediaTypes::allCases())
        EXPECT_EQ(detector.existingFile(rom("Megadrive/Game1.md"), type), std::nullopt);
    EXPECT_TRUE(listings.isEmpty());
    EXPECT_EQ(fileSystem.calls(FaultyFileSystem::Op::info) + fileSystem.calls(FaultyFileSystem::Op::read), 0);
}

TEST_F(ExistingMediaTree, ListingsAreTakenOnceAndKeptForTheRun)
{
    // Another game's cover makes the folder exist, so the first listing of it succeeds but lacks
    // Game1.
    write("Covers/Megadrive/Game2.png", png);
    ExistingMediaDetector detector(LocalFileSystem::shared(), countingLister());

    // Nothing there yet: a media folder that does not exist and a folder without the game.
    EXPECT_EQ(detector.existingFile(rom("Megadrive/Game1.md"), SSMediaType::video), std::nullopt);
    EXPECT_EQ(detector.existingFile(rom("Megadrive/Game1.md"), SSMediaType::boxFront), std::nullopt);
    // Installed meanwhile: this run does not see them.
    write("Videos/Megadrive/Game1_video.mp4", QByteArray(20000, 'x'));
    write("Covers/Megadrive/Game1.png", png);
    EXPECT_EQ(detector.existingFile(rom("Megadrive/Game1.md"), SSMediaType::video), std::nullopt);
    EXPECT_EQ(detector.existingFile(rom("Megadrive/Game1.md"), SSMediaType::boxFront), std::nullopt);
    // Game2 was there when the folder was listed, so the kept listing still answers for it.
    EXPECT_EQ(relative(detector.existingFile(rom("Megadrive/Game2.md"), SSMediaType::boxFront)),
              QStringLiteral("Covers/Megadrive/Game2.png"));
    // Covers/Megadrive serves three boxFront queries here and must still have been listed once.
    for (auto it = listings.cbegin(); it != listings.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();

    // The next run does.
    ExistingMediaDetector nextRun(LocalFileSystem::shared());
    // A new detector starts without listings, and the 20000 bytes are well above the size minimum
    // for videos.
    EXPECT_EQ(relative(nextRun.existingFile(rom("Megadrive/Game1.md"), SSMediaType::video)),
              QStringLiteral("Videos/Megadrive/Game1_video.mp4"));
    EXPECT_EQ(relative(nextRun.existingFile(rom("Megadrive/Game1.md"), SSMediaType::boxFront)),
              QStringLiteral("Covers/Megadrive/Game1.png"));
}

TEST_F(ExistingMediaTree, UnreadableCandidatesArePassedOver)
{
    write("Covers/Megadrive/Game1.png", png);
    write("Covers/Megadrive/Game1.jpg", jpeg);
    write("Videos/Megadrive/Game1_video.mp4", QByteArray(20000, 'x'));
    write("Videos/Megadrive/Game1.mov", QByteArray(20000, 'x'));
    write("Thumbs/Megadrive/Game1.png", png);
    // A pipe under the first candidate's name neither holds the check nor counts.
    QDir().mkpath(path(QStringLiteral("Thumbs/Megadrive")));
    // Opening a pipe for reading blocks until a writer appears, and none does here, so a detector
    // that opened it would hang the test. The bare Game1.png written above is the fallback the
    // wheel query has to reach.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(path(QStringLiteral("Thumbs/Megadrive/Game1_thumb.png"))).constData(),
                 0600),
        0);
    FaultyFileSystem fileSystem;
    // The PNG's content is good, so the failing read alone can be what sends the detector on to
    // the JPEG. The video is broken at the info call instead, which is where its size would come
    // from.
    fileSystem.unreadable.insert(path(QStringLiteral("Covers/Megadrive/Game1.png")));
    fileSystem.failInfo(path(QStringLiteral("Videos/Megadrive/Game1_video.mp4")), EIO);
    ExistingMediaDetector detector(fileSystem);
    EXPECT_EQ(relative(detector.existingFile(rom("Megadrive/Game1.md"), SSMediaType::boxFront)),
              QStringLiteral("Covers/Megadrive/Game1.jpg"));
    EXPECT_EQ(relative(detector.existingFile(rom("Megadrive/Game1.md"), SSMediaType::video)),
              QStringLiteral("Videos/Megadrive/Game1.mov"));
    EXPECT_EQ(relative(detector.existingFile(rom("Megadrive/Game1.md"), SSMediaType::wheel)),
              QStringLiteral("Thumbs/Megadrive/Game1.png"));
}

} // namespace
