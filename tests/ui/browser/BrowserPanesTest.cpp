/*
 * Checks the rules behind the browser's panes: widths, thumbnails, covers, the choice of ROM,
 * keyboard and controller movement, manuals, bundled pictures, player commands and the thumbnail
 * cache. Most are plain functions tested with tables of input and expected result. Lookups on disk
 * work on a temporary tree, and callbacks take the place of the folder listing or the media
 * answer, so that the tests can fix the order and count the calls. The last two tests depend on
 * the event loop, as results arrive there from other threads or at a later time.
 */
#include "ui/browser/BrowserPanes.h"
#include "ui/AssetImage.h"
#include "ui/browser/CoverSearch.h"
#include "ui/browser/GamePaneRules.h"
#include "ui/browser/GamePaneState.h"
#include "ui/browser/ThumbnailCache.h"
#include "ui/browser/ThumbnailLookup.h"
#include "ui/detail/MediaPlayback.h"

#include "support/EventLoop.h"
#include "support/GameBuilder.h"
#include "support/QStringPrinter.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QThread>

namespace {

// Gives a really encoded picture, since several tests tell images from other files by their
// content.
QByteArray png(QSize size = {4, 4})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Listing in a fixed order, as a file system might return it.
FolderIndex::Lister fixedOrder(const QHash<QString, QStringList>& folders)
{
    // The table is captured by value, so the lister can be used after the caller's map is gone.
    return [folders](const QString& path) -> std::optional<QList<FolderIndex::Entry>> {
        // Cleaning the path lets a request with a trailing slash or a doubled one find its key.
        const auto found = folders.constFind(QDir::cleanPath(path));
        // A folder that is not in the table answers like one that cannot be listed, which differs
        // from an empty list.
        if (found == folders.cend())
            return std::nullopt;
        QList<FolderIndex::Entry> entries;
        // Names and order come from the table, but whether an entry is a folder is looked up on
        // disk, so folders named in the table must exist in the tree.
        for (const QString& name : *found)
            entries.append({name, QFileInfo(QDir(path).filePath(name)).isDir()});
        return entries;
    };
}

} // namespace

TEST(BrowserPanes, WidthsFollowTheWindowTheSelectionAndTheStoredWidths)
{
    // Each boundary between two panes takes 7. With 1000 and no selection, 1000 - 320 - 7 = 673 is
    // left for the centre; with 1200 and a selection, 1200 - 320 - 450 - 14 = 416. At 900 the
    // stored widths no longer fit: the left pane falls to 240, the centre is held at 260 and the
    // right pane gets the remaining 386. At 600 both side panes stand at 240 and 320, and the
    // centre keeps 26.
    const struct {
        double width;
        bool selected;
        double storedLeft, storedRight;
        double left, centre, right;
    } cases[] = {
        {1000, false, 320, 450, 320, 673, 0},
        {1200, true, 320, 450, 320, 416, 450},
        {900, true, 320, 450, 240, 260, 386},
        // A stored width below the minimum shows at the minimum.
        {1200, true, 320, 100, 320, 546, 320},
        {1200, true, 100, 450, 240, 496, 450},
        // Too narrow for everything: the side panes keep their minimum.
        {600, true, 320, 450, 240, 26, 320},
    };
    for (const auto& c : cases) {
        const BrowserPanes::Layout panes =
            BrowserPanes::layout(c.width, c.selected, c.storedLeft, c.storedRight);
        EXPECT_EQ(panes.left, c.left) << c.width << " " << c.storedRight;
        EXPECT_EQ(panes.centre, c.centre) << c.width << " " << c.storedRight;
        EXPECT_EQ(panes.right, c.right) << c.width << " " << c.storedRight;
    }
}

TEST(BrowserPanes, ADragMovesFromItsStartWithinTheRange)
{
    // The left pane grows with the travel, the right pane against it: 450 - (-40) = 490. The
    // result is then held in the range, so 320 + 400 ends at 500, 320 - 200 at 240 and 450 - 300
    // at 320.
    const struct {
        double start, travel;
        bool growsToRight;
        double stored;
    } cases[] = {
        {320, 50, true, 370},   {320, 400, true, 500},  {320, -200, true, 240},
        {450, -40, false, 490}, {450, 300, false, 320},
    };
    // The start is the width when the drag began and the travel is the whole way since then, so
    // moving back from beyond a limit does not add up errors.
    for (const auto& c : cases)
        EXPECT_EQ(BrowserPanes::dragged(c.start, c.travel, c.growsToRight, c.growsToRight ? 240 : 320, 500),
                  c.stored)
            << c.start << " " << c.travel;
}

TEST(ThumbnailLookup, OnlyANameForTheSameGamePasses)
{
    // After the game's name the candidate must end or go on with a blank, an underscore or a
    // hyphen. A letter, a digit or a dot directly behind it makes it another name, so "blaster 2"
    // passes and "blaster2" does not.
    const struct {
        const char* candidate;
        bool same;
    } cases[] = {
        {"blaster", true},     {"blaster_thumb", true},  {"blaster (japan)", true}, {"blaster 2", true},
        {"blaster-alt", true}, {"blaster_thumb1", true}, {"blaster_eu", true},      {"blaster2", false},
        {"blasterman", false}, {"blaster.v2", false},    {"blast", false},          {"other", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ThumbnailLookup::isStrictlySameGame(QString::fromUtf8(c.candidate), QStringLiteral("blaster")),
            c.same)
            << c.candidate;
}

TEST(ThumbnailLookup, APictureBesideTheROMWinsElseTheMediaAnswerMustNameTheSameGame)
{
    TempTree tree;
    const QString rom = tree.file(QStringLiteral("roms/SNES/Blaster.zip"));
    // Differs from the ROM's name in case, also in its extension, so the match must ignore case
    // while the result keeps the spelling on disk.
    tree.file(QStringLiteral("roms/SNES/BLASTER_thumb.PNG"), png());
    const QString folder = QFileInfo(rom).path();
    int asked = 0;
    // Makes a media lookup with a fixed answer that counts its calls; a null answer stands for no
    // media.
    const auto media = [&asked](const char* answer) {
        return [&asked, answer]() -> std::optional<QString> {
            ++asked;
            if (!answer)
                return std::nullopt;
            return QString::fromUtf8(answer);
        };
    };
    EXPECT_EQ(ThumbnailLookup::resolveStrictThumbForROM(rom, FolderIndex::listFolder(folder),
                                                        media("/t/Other.png")),
              QDir(folder).filePath(QStringLiteral("BLASTER_thumb.PNG")));
    // The media lookup is a callback so that it can be left out: with a picture beside the ROM it
    // must not run at all.
    EXPECT_EQ(asked, 0);

    // The media answer is judged by its base name, so folder and extension do not matter and the
    // bare "Blaster" passes too.
    const struct {
        const char* answer;
        bool kept;
    } cases[] = {
        {"/t/Blaster (Japan).png", true},
        {"/t/Blaster 2.png", true},
        {"/t/Blaster-alt.png", true},
        {"/t/blaster_thumb1.png", true},
        {"/t/Blaster2.png", false},
        {"/t/Blasterman.png", false},
        {"Blaster", true},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        // An unlistable folder counts as empty.
        const std::optional<QString> found =
            ThumbnailLookup::resolveStrictThumbForROM(rom, std::nullopt, media(c.answer));
        EXPECT_EQ(found.has_value(), c.kept) << (c.answer ? c.answer : "none");
    }
}

TEST(CoverSearch, GroupsWordsAndTheMediaAnswerDecideTheCover)
{
    TempTree tree;
    const QString root = tree.mkdir(QStringLiteral("roms"));
    const QString aes = tree.mkdir(QStringLiteral("roms/Covers/NeoGeoAES"));
    // Of these, the title picture, blaster2, the gif and the bmp must not become candidates: the
    // first has the wrong word, the second names another game, and the last two have types that
    // are not taken.
    for (const char* name : {"blaster_title.png", "BLASTER.PNG", "blaster2.png", "blaster-box3d.webp",
                             "blaster_cover.gif", "blaster.bmp"})
        tree.file(QStringLiteral("roms/Covers/NeoGeoAES/") + QString::fromUtf8(name), png());
    tree.file(QStringLiteral("roms/Covers/NeoGeoAES/Front/blaster_front_cover.jpg"), png());
    tree.mkdir(QStringLiteral("roms/Covers/NeoGeoAES/Box3D/blaster_box.png")); // a folder named like an image
    const QString cd = tree.mkdir(QStringLiteral("roms/Covers/NeoGeoCD"));
    // covercd_blaster.png holds the right word but does not begin with the game's name, so it must
    // be left out.
    for (const char* name : {"blaster.jpg", "covercd_blaster.png", "blaster_covercd.png"})
        tree.file(QStringLiteral("roms/Covers/NeoGeoCD/") + QString::fromUtf8(name), png());
    tree.file(QStringLiteral("roms/Covers/Arcade/blaster (world) flyer.png"), png());

    // A real file system may list names in any order, and the expected candidates depend on it, so
    // the order is fixed here.
    const QHash<QString, QStringList> order{
        {aes,
         {"blaster_title.png", "BLASTER.PNG", "blaster2.png", "blaster-box3d.webp", "blaster_cover.gif",
          "blaster.bmp", "Front", "Box3D"}},
        {aes + "/Front", {"blaster_front_cover.jpg"}},
        {aes + "/Box3D", {"blaster_box.png"}},
        {cd, {"blaster.jpg", "covercd_blaster.png", "blaster_covercd.png"}},
        {tree.path("roms/Covers/Arcade"), {"blaster (world) flyer.png"}},
    };
    // Bundles the callbacks for one search: listings from the table, existence from the disk and
    // the given media answer.
    const auto seams = [&order](std::optional<QString> media) {
        CoverSearch::Seams seams;
        seams.lister = fixedOrder(order);
        seams.exists = [](const QString& path) { return QFileInfo::exists(path); };
        seams.mediaCover = [media] { return media; };
        return seams;
    };
    const QString covers = root + "/Covers/";
    const struct {
        const char* rom;
        const char* system;
        std::optional<QString> media;
        // In the order the search must return them. In the CD group blaster_covercd.png comes
        // before the plain blaster.jpg, although the listing has them the other way round.
        QStringList candidates;
    } cases[] = {
        {"/r/NeoGeo/blaster.zip",
         "Neo Geo",
         std::nullopt,
         {covers + "NeoGeoAES/BLASTER.PNG", covers + "NeoGeoAES/blaster-box3d.webp",
          covers + "NeoGeoAES/Front/blaster_front_cover.jpg", covers + "NeoGeoAES/Box3D/blaster_box.png"}},
        {"/r/NeoGeoCD/blaster.cue",
         "Neo Geo CD",
         std::nullopt,
         {covers + "NeoGeoCD/blaster_covercd.png", covers + "NeoGeoCD/blaster.jpg"}},
        {"/r/Arcade/blaster (world).zip",
         "Arcade",
         std::nullopt,
         {covers + "Arcade/blaster (world) flyer.png"}},
        // "cd" before "arcade"; the media answer first and once.
        {"/r/SegaCD/blaster.cue",
         "Sega CD arcade",
         covers + "NeoGeoCD/blaster.jpg",
         {covers + "NeoGeoCD/blaster.jpg", covers + "NeoGeoCD/blaster_covercd.png"}},
        {"/r/Megadrive/sonic.md",
         "Megadrive",
         QStringLiteral("/m/Covers/Megadrive/sonic.png"),
         {"/m/Covers/Megadrive/sonic.png"}},
    };
    for (const auto& c : cases) {
        const CoverSearch::Result result =
            CoverSearch::search(QString::fromUtf8(c.rom), QString::fromUtf8(c.system), root, seams(c.media));
        EXPECT_EQ(result.candidates, c.candidates) << c.rom;
        // The cover kept is simply the first candidate, so the order of the list decides what is
        // shown.
        EXPECT_EQ(result.kept, c.candidates.isEmpty() ? std::nullopt : std::optional(c.candidates.first()));
    }
    // Pins the trace word for word, including the number of candidates, 4, beside the single one
    // kept.
    EXPECT_EQ(CoverSearch::search("/r/NeoGeo/blaster.zip", "Neo Geo", root, seams(std::nullopt)).trace,
              "🖼️ CoverCarousel: found 4 candidate covers for blaster [system=Neo Geo], keeping 1");

    // Without the group's folder the media answer still shows; without a ROM root nothing is searched.
    TempTree bare;
    // Has no Covers folder inside, so any cover found must come from the media answer.
    const QString bareRoot = bare.mkdir(QStringLiteral("roms"));
    const CoverSearch::Result megadrive = CoverSearch::search("/r/Megadrive/sonic.md", "Megadrive", bareRoot,
                                                              seams(QStringLiteral("/m/sonic.png")));
    EXPECT_EQ(megadrive.kept, "/m/sonic.png");
    // An empty, a blank and a relative root all count as none. The media answer is given each
    // time, so an empty result shows that it was not used either.
    for (const QString& noRoot : {QString(), QStringLiteral("  "), QStringLiteral("roms")})
        EXPECT_FALSE(
            CoverSearch::search("/r/Megadrive/sonic.md", "Megadrive", noRoot, seams(QStringLiteral("x.png")))
                .kept)
            << noRoot.toStdString();
}

TEST(GamePaneRules, TheROMOfTheChosenSystemIsTheOneThatListedTheGame)
{
    // The game has its own ROM and three variants. Two of them lie in Sega CD folders, spelled
    // differently, to see which one is taken.
    Game game = GameBuilder()
                    .rom(QStringLiteral("/roms/megadrive/sonic.md"))
                    .core(QStringLiteral("genesis_plus_gx"))
                    .variants(QList<GameVariant>{
                        GameVariant{QUuid::createUuid(),
                                    {},
                                    QStringLiteral("/roms/Sega CD/sonic.cue"),
                                    QStringLiteral("picodrive"),
                                    {}},
                        GameVariant{QUuid::createUuid(),
                                    {},
                                    QStringLiteral("/roms/segacd/sonic2.cue"),
                                    QStringLiteral("second"),
                                    {}},
                        GameVariant{QUuid::createUuid(),
                                    {},
                                    QStringLiteral("/roms/NES/sonic.nes"),
                                    QStringLiteral("nestopia"),
                                    {}},
                    });
    using Pair = GamePaneRules::ROMAndCore;
    // The first variant whose folder belongs to the chosen system wins, so Sega CD gives picodrive
    // and not "second". Without a choice, with the game's own system, with a system that has no
    // variant and with the favourites, the game's own ROM and core are used.
    const struct {
        std::optional<ConsoleType> console;
        Pair chosen;
    } cases[] = {
        {std::nullopt, {game.rom, game.core}},
        {ConsoleType::megadrive, {game.rom, game.core}},
        // A folder named with a blank is the same system as the catalogue's.
        {ConsoleType::segacd, {"/roms/Sega CD/sonic.cue", "picodrive"}},
        {ConsoleType::nes, {"/roms/NES/sonic.nes", "nestopia"}},
        {ConsoleType::snes, {game.rom, game.core}},
        {ConsoleType::favorites, {game.rom, game.core}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GamePaneRules::romAndCoreForCurrentConsole(game, c.console), c.chosen)
            << (c.console ? c.console->rawValue() : QStringLiteral("none")).toStdString();

    const QVariantMap payload = GamePaneRules::launchPayload(game, ConsoleType::nes);
    // A QVariantMap returns its keys sorted, so this list is alphabetical whatever the order of
    // insertion.
    EXPECT_EQ(payload.keys(), (QStringList{"core", "gameID", "rom"}));
    // The type is checked as well, because a text would also convert in toUuid() and hide the
    // difference from the next check.
    EXPECT_EQ(payload.value("gameID").metaType(), QMetaType::fromType<QUuid>());
    EXPECT_EQ(payload.value("gameID").toUuid(), game.id);
    EXPECT_EQ(payload.value("rom").toString(), "/roms/NES/sonic.nes");
}

TEST(GamePaneRules, TheControllerMovesWithinTheListAndAHiddenSelectionCountsAsTheFirst)
{
    using D = GameControllerManager::Direction;
    // No selection, or one outside the list such as 7 of 3, counts as row 0, so down leads to 1
    // and up stays at 0. The ends hold instead of wrapping round. A sideways direction and an
    // empty list give no row, which is different from staying on the current one.
    const struct {
        qsizetype count;
        std::optional<qsizetype> current;
        D direction;
        std::optional<qsizetype> row;
    } cases[] = {
        {3, std::nullopt, D::down, 1},
        {3, std::nullopt, D::up, 0},
        {3, 2, D::down, 2},
        {3, 0, D::up, 0},
        {3, 1, D::down, 2},
        {3, 1, D::right, std::nullopt},
        {0, std::nullopt, D::down, std::nullopt},
        {3, 7, D::down, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GamePaneRules::controllerRow(c.count, c.current, c.direction), c.row)
            << c.count << " " << c.current.value_or(-1) << " " << int(c.direction);
}

TEST(GamePaneRules, AJumpMovesByTheRowsShownOrToAnEndAndStaysInTheList)
{
    using J = NavigationKeys::Jump;
    // A page moves by the rows shown and stops at the ends: 27 + 4 becomes 29, and 2 - 4 becomes
    // 0. Position 40 of 30 counts as row 0 and leads to 4. With no rows shown the step is still
    // one, from 10 to 11, so the key does not get stuck.
    const struct {
        qsizetype count;
        std::optional<qsizetype> current;
        J jump;
        qsizetype pageRows;
        std::optional<qsizetype> row;
    } cases[] = {
        {30, 0, J::pageDown, 4, 4},
        {30, 4, J::pageUp, 4, 0},
        {30, 27, J::pageDown, 4, 29},
        {30, 2, J::pageUp, 4, 0},
        {30, std::nullopt, J::pageDown, 4, 4},
        {30, 40, J::pageDown, 4, 4},
        {30, 10, J::pageDown, 0, 11},
        {30, 10, J::home, 4, 0},
        {30, 10, J::end, 4, 29},
        {1, 0, J::pageDown, 4, 0},
        {0, std::nullopt, J::end, 4, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GamePaneRules::jumpRow(c.count, c.current, c.jump, c.pageRows), c.row)
            << c.count << " " << c.current.value_or(-1) << " " << int(c.jump) << " " << c.pageRows;
}

TEST(GamePaneState, OnlyARegularPDFOrAnImageIsAManual)
{
    TempTree tree;
    // The content decides and not the extension: a PNG named .pdf is an image, and a script named
    // .pdf is no manual.
    const struct {
        const char* name;
        QByteArray data;
        GamePaneState::ManualKind kind;
    } cases[] = {
        {"manual.pdf", "%PDF-1.7\n...", GamePaneState::ManualKind::pdf},
        {"fake.pdf", "#!/bin/sh\nrm -rf ~", GamePaneState::ManualKind::none},
        {"page.png", png(), GamePaneState::ManualKind::image},
        {"renamed.pdf", png(), GamePaneState::ManualKind::image},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GamePaneState::manualKind(tree.file(QString::fromUtf8(c.name), c.data)), c.kind) << c.name;
    // A folder is refused despite its name, and so is a path that is not absolute.
    EXPECT_EQ(GamePaneState::manualKind(tree.mkdir("folder.pdf")), GamePaneState::ManualKind::none);
    EXPECT_EQ(GamePaneState::manualKind("manual.pdf"), GamePaneState::ManualKind::none);
}

TEST(AssetImage, PathsMustBeAbsoluteOrHomeBasedAndNamesAreBundledOnly)
{
    TempTree tree;
    const QString picture = tree.file(QStringLiteral("covers/a.png"), png());
    const QString text = tree.file(QStringLiteral("notes.txt"), "not an image");
    const QString previous = QDir::currentPath();
    // Makes the tree the working folder, so covers/a.png and b.png exist as relative paths. They
    // are then refused because of the rule and not because the files are missing.
    QDir::setCurrent(tree.root());
    tree.file(QStringLiteral("b.png"), png());
    // Steps from the home folder to the picture, if need be through "..", so the tilde has to be
    // expanded for the file to be found.
    const QString homeRelative = QStringLiteral("~/") + QDir::home().relativeFilePath(picture);
    const struct {
        QString pathOrName;
        bool found;
    } cases[] = {
        {picture, true},
        {QString(), false},
        {tree.path("covers"), false},
        {text, false},
        {tree.path("missing.png"), false},
        {QStringLiteral("covers/a.png"), false}, // relative: never opened
        {QStringLiteral("b.png"), false},        // a bare name is not looked for in the working folder
        {homeRelative, true},
        {QStringLiteral("logorettangolare"), true}, // a bundled picture
        {QStringLiteral("logorettangolare.svg"), true},
        {QStringLiteral("../Images/logorettangolare"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AssetImage::imageIfAvailable(c.pathOrName).has_value(), c.found)
            << c.pathOrName.toStdString();
    // The working folder belongs to the whole process, so it is put back before the tree is
    // removed. The checks above do not stop the test, so this line is reached when one fails.
    QDir::setCurrent(previous);

    // The last argument is a symbol to fall back on: "photo" still gives a picture, while an
    // unknown symbol leaves the image null and the caller has to expect that.
    EXPECT_FALSE(AssetImage::image(QString(), {QStringLiteral("x")}, QStringLiteral("photo")).isNull());
    EXPECT_TRUE(
        AssetImage::image(QStringLiteral("missing"), {QString()}, QStringLiteral("no.such.symbol")).isNull());
}

namespace {

// Has no Q_OBJECT, so play() and pause() cannot be invoked by name; the playback helpers have to
// call them as ordinary methods.
class RecordingPlayer : public QObject {
  public:
    QStringList commands;
    void play() { commands << QStringLiteral("play"); }
    void pause() { commands << QStringLiteral("pause"); }
};

} // namespace

TEST(MediaPlayback, CommandsFromWorkersAreQueuedAndSkipADeletedPlayer)
{
    // Created in the test's thread, so queued commands run when that thread processes its events,
    // and the list needs no lock.
    auto* player = new RecordingPlayer;
    MediaPlayback::safePause(player);
    EXPECT_EQ(player->commands, QStringList{"pause"}); // at once on the GUI thread

    QThread* worker = QThread::create([player] {
        MediaPlayback::safePlay(player);
        MediaPlayback::safePause(player);
    });
    worker->start();
    // Waiting for the thread does not process events here, so the two commands are certain to be
    // posted but cannot have run yet.
    worker->wait();
    delete worker;
    EXPECT_EQ(player->commands, QStringList{"pause"}); // not yet: queued
    QCoreApplication::processEvents();
    // The queued commands keep the order in which the worker sent them.
    EXPECT_EQ(player->commands, (QStringList{"pause", "play", "pause"}));

    QThread* late = QThread::create([player] { MediaPlayback::safePlay(player); });
    late->start();
    // The command must be sent while the player still exists, so the worker is finished before the
    // player is deleted.
    late->wait();
    delete late;
    delete player;
    QCoreApplication::processEvents(); // the queued call finds no player
}

TEST(ThumbnailCache, FoldersAreListedOnceAndPicturesComeLaterOrGiveTheCard)
{
    TempTree tree;
    const QString good = tree.file(QStringLiteral("roms/NES/good.zip"));
    tree.file(QStringLiteral("roms/NES/good_thumb.png"), png({300, 100}));
    const QString broken = tree.file(QStringLiteral("roms/NES/broken.zip"));
    tree.file(QStringLiteral("roms/NES/broken_thumb.png"), "not a picture");
    const QString none = tree.file(QStringLiteral("roms/NES/none.zip"));
    int listed = 0;
    // Counts the real listings of folders, which shows later when the cache reads a folder again.
    auto listings = std::make_shared<FolderListings>([&listed](const QString& path) {
        ++listed;
        return FolderIndex::listFolder(path);
    });
    QStringList asked;
    // Notes each ROM it is asked about and finds nothing, so the pictures in this test come from
    // the folder alone.
    ThumbnailCache cache(listings, [&asked](const QString& rom) -> std::optional<QString> {
        asked << QFileInfo(rom).fileName();
        return std::nullopt;
    });
    const QSize row(150, 120);
    // Asks again and again until the answer is known, running the event loop in between, as
    // pictures are delivered there.
    const auto settled = [&](const QString& rom) {
        EXPECT_TRUE(processEventsUntil([&] { return cache.picture(rom, row, false).known; }))
            << rom.toStdString();
        return cache.picture(rom, row, false);
    };
    EXPECT_FALSE(cache.picture(good, row, false).known); // asked for, not there yet
    const ThumbnailCache::Picture picture = settled(good);
    // 300 × 100 has to fit into 150 × 120 with its shape kept. The width allows a factor of 0.5
    // and the height 1.2; the smaller one applies and gives 150 × 50.
    EXPECT_EQ(picture.image.size(), QSize(150, 50)); // decoded at the row's size
    // A file that cannot be decoded ends as known with a null image, the same as no picture at
    // all, so it is not tried for ever.
    EXPECT_TRUE(settled(broken).image.isNull());
    EXPECT_TRUE(settled(none).image.isNull());
    // The three ROMs share a folder and were polled several times, yet it was listed once.
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(asked, QStringList{"none.zip"}); // a picture beside the ROM needs no media lookup

    // Misses are remembered; media installed for one ROM looks again in its folder.
    EXPECT_TRUE(cache.picture(none, row, false).known);
    // The new file alone changes nothing, because both the miss and the listing are remembered;
    // invalidateROM() has to drop both, which the second listing confirms.
    tree.file(QStringLiteral("roms/NES/none_thumb.png"), png());
    cache.invalidateROM(none);
    EXPECT_FALSE(settled(none).image.isNull());
    EXPECT_EQ(listed, 2);
    // A library change forgets everything.
    cache.invalidateAll();
    // Also forgets pictures that were found, so the first request after it is unknown again and
    // the folder is listed a third time.
    EXPECT_FALSE(cache.picture(good, row, false).known);
    settled(good);
    EXPECT_EQ(listed, 3);
}
