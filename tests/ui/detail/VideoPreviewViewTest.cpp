/*
 * Plays the preview in a real main window, with QtMultimedia decoding a clip made on the spot.
 * Setup puts three games into the library, opens the browser on their console and keeps pointers
 * to the list and the preview. The test then clicks one game after another and waits for the faces
 * to follow: a clip that plays, a file that cannot be decoded, and no file. Loading, decoding and
 * playback proceed on their own time, so each such state is awaited by running events and not
 * assumed after the click.
 */
#include "ui/detail/VideoPreviewView.h"

#include "support/QStringPrinter.h"
#include "support/RequireReal.h"
#include "support/TestClip.h"
#include "ui/WindowContextFixture.h"
#include "ui/browser/GameBrowserView.h"
#include "ui/detail/GameInfoPanel.h"
#include "ui/detail/QtPreviewPlayer.h"
#include "ui/detail/VideoFrameView.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindow.h"

#include <QImage>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using Face = VideoPreviewState::Face;

namespace {

// The preview in the real browser with QtMultimedia's player: a clip beside one ROM, a text file
// named as a video beside another, nothing beside the third.
class VideoPreviewViewTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        // Without a clip maker the setup stops here and leaves the window, browser and preview
        // null, so a test must make the same check before it touches them.
        if (!TestClip::canMake())
            return;
        configureRoot();
        makeContext();
        ASSERT_TRUE(TestClip::make(roms() + QStringLiteral("/SNES/Racer.mp4")));
        // The name fits the lookup, so this file gets as far as the player and fails there.
        FileTree::write(roms() + QStringLiteral("/SNES/Broken.mp4"), "not a video\n");
        library->replaceAll({game(QStringLiteral("Racer"), addROM(QStringLiteral("SNES/Racer.sfc")),
                                  QStringLiteral("SNES"), QStringLiteral("snes9x")),
                             game(QStringLiteral("Broken"), addROM(QStringLiteral("SNES/Broken.sfc")),
                                  QStringLiteral("SNES"), QStringLiteral("snes9x")),
                             game(QStringLiteral("Quiet"), addROM(QStringLiteral("SNES/Quiet.sfc")),
                                  QStringLiteral("SNES"), QStringLiteral("snes9x"))},
                            false);
        library->setCacheWarm(true);
        window = std::make_unique<MainWindow>([] { return false; });
        page = new ContentView(*context, window->frontendState(*context), window->presenter());
        window->resize(1400, 900);
        window->showPage(page);
        window->show();
        // The browser is awaited after the console is chosen; the condition tests the pointer
        // first because there may be none yet while events run.
        page->state().setSelectedConsole(ConsoleType::snes);
        ASSERT_TRUE(processEventsUntil(
            [this] { return page->browser() && page->browser()->infoPanel()->isVisible(); }));
        browser = page->browser();
        preview = browser->infoPanel()->videoPreview();
        ASSERT_TRUE(preview);
    }
    void TearDown() override
    {
        // The page was built on the context, so the window goes before the base class takes the
        // rest down. After this the page, browser and preview pointers dangle.
        window.reset();
        WindowContextFixture::TearDown();
    }

    void select(const QString& title) const
    {
        // A real click on the row's centre takes the same path as a user's. A title that is in no
        // row clicks nothing, and the wait for the next face then fails.
        QListView* list = browser->gameList();
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, 0).data().toString() == title)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualRect(list->model()->index(row, 0)).center());
    }
    bool reaches(Face face) const
    {
        // Runs events until the face appears, which lets a passing face such as loading be caught.
        // Await the faces in the order they come: one that has gone by is not seen again.
        return processEventsUntil([&] { return preview->state().face() == face; });
    }
    QWidget* shownFace() const
    {
        return preview->findChild<QStackedWidget*>(QStringLiteral("videoFaces"))->currentWidget();
    }

    std::unique_ptr<MainWindow> window;
    ContentView* page = nullptr;
    GameBrowserView* browser = nullptr;
    VideoPreviewView* preview = nullptr;
};

} // namespace

TEST_F(VideoPreviewViewTest, AClipPlaysMutedAndOtherGamesShowNoVideo)
{
    if (!TestClip::canMake())
        ZORVANE_SKIP_UNLESS_REAL("needs ffmpeg to make its clip (Debian package ffmpeg)");
    EXPECT_EQ(preview->findChild<QLabel*>(QStringLiteral("videoTitle"))->text(), "Video");

    select(QStringLiteral("Racer"));
    ASSERT_TRUE(reaches(Face::loading));
    EXPECT_EQ(shownFace()->objectName(), "videoLoadingFace");
    EXPECT_EQ(preview->findChild<QLabel*>(QStringLiteral("videoLoadingText"))->text(), "Loading video\u2026");
    ShellFixture::screenshot(*window, QStringLiteral("video-preview-loading"));

    // On failure the face it stopped at is printed as its number, which tells a player still
    // loading from one that failed.
    ASSERT_TRUE(reaches(Face::playing)) << int(preview->state().face());
    PreviewPlayer* player = preview->state().player();
    // The state was given no seams here, so the cast confirms that the player is the QtMultimedia
    // one.
    ASSERT_TRUE(qobject_cast<QtPreviewPlayer*>(player));
    EXPECT_TRUE(player->source().endsWith(QLatin1String("/SNES/Racer.mp4")));
    EXPECT_TRUE(player->isMuted());
    // The playing face and the player's own playing state are checked apart, because playback may
    // begin a little later than the face changes.
    EXPECT_TRUE(processEventsUntil([&] { return player->isPlaying(); }));
    EXPECT_EQ(shownFace()->objectName(), "videoPlayingFace");
    EXPECT_TRUE(player->view()->isVisible());
    // The picture shows the clip's first frame, not black, as soon as a frame is decoded.
    auto* picture = qobject_cast<VideoFrameView*>(player->view());
    ASSERT_TRUE(picture);
    ASSERT_TRUE(processEventsUntil([&] { return picture->hasFrame(); }));
    // The grab draws the widget into an image. The centre pixel is compared because it lies within
    // the picture even if there are bars at the edges.
    const QImage shown = picture->grab().toImage();
    EXPECT_NE(shown.pixelColor(shown.width() / 2, shown.height() / 2).rgb(), QColor(Qt::black).rgb());
    // The face keeps 4:3 within 380 by 285.
    const QSize box = shownFace()->parentWidget()->size();
    EXPECT_LE(box.width(), 380);
    EXPECT_NEAR(box.width() * 3 / 4, box.height(), 1);
    ShellFixture::screenshot(*window, QStringLiteral("video-preview-playing"));

    // The button pauses and plays again.
    auto* button = preview->findChild<QToolButton*>(QStringLiteral("videoPlayPause"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(processEventsUntil([&] { return !player->isPlaying(); }));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(processEventsUntil([&] { return player->isPlaying(); }));

    // A text file named as a video does not play.
    select(QStringLiteral("Broken"));
    ASSERT_TRUE(reaches(Face::loading));
    // Broken and Quiet end on the same face by different ways: here the player rejects a file that
    // was found, while Quiet has no file to give it.
    ASSERT_TRUE(reaches(Face::noVideo));
    EXPECT_TRUE(preview->state().videoLoadFailed());
    EXPECT_EQ(shownFace()->objectName(), "videoNoVideoFace");

    select(QStringLiteral("Quiet"));
    ASSERT_TRUE(reaches(Face::loading));
    ASSERT_TRUE(reaches(Face::noVideo));
    EXPECT_EQ(qobject_cast<QLabel*>(shownFace())->text(), "No video available");
    ShellFixture::screenshot(*window, QStringLiteral("video-preview-none"));
}
