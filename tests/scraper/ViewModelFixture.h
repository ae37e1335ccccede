/*
 * Adds a library manager and a view model to the service fixture, and helpers that put matching
 * games on both sides. A test usually adds a game, which writes its ROM file and library entry,
 * builds a service record with media addresses, and registers it with catalogue so that a lookup
 * can find it. The model is made on demand, after the test has set its environment. It uses the
 * library without owning it, which fixes the order in which the two are destroyed.
 */
#pragma once

#include "ServiceFixture.h"

#include "library/GameLibraryManager.h"
#include "scraper/LookupNames.h"
#include "scraper/ScreenScraperSystemMapper.h"
#include "scraper/ScreenScraperViewModel.h"
#include "scraper/SystemCategory.h"
#include "support/FileTree.h"
#include "support/GameBuilder.h"
#include "support/MediaSamples.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// A view model against the stand-in service, with the stored user logged in, a real library manager
// over temporary files and a ROM root holding a "Megadrive" folder.
class ViewModelFixture : public ServiceFixture {
  protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        // Static, so it acts on state that isn't tied to one manager; it runs before this test's
        // manager is made.
        GameLibraryManager::resetSessionForTesting();
        romRoot = path(QStringLiteral("roms"));
        ASSERT_TRUE(QDir().mkpath(romRoot + QStringLiteral("/Megadrive")));
        AppPrefs::setRomRootPath(romRoot);
        // The root change announces itself; a manager made later starts no rescan over the test's games.
        drainEvents();

        // Starts from the standard environment and redirects its files into the test's own
        // folders. Without sync hooks and with an empty overlay refresh, the manager starts no
        // such work behind the test's back.
        GameLibraryManager::Environment env = GameLibraryManager::Environment::standard();
        env.libraryPath = path(QStringLiteral("Documents/Zorvane/Library.json"));
        env.backupsDirectory = path(QStringLiteral("Documents/Zorvane/Backups"));
        env.manifestPath = path(QStringLiteral("support/LibraryCache.json"));
        // Short, so that a test waiting for the library file to be saved doesn't wait long.
        env.saveDelay = std::chrono::milliseconds(10);
        env.sync = LibrarySyncHooks::none();
        env.startOverlayRefresh = [] {};
        library = std::make_unique<GameLibraryManager>(env);
    }
    void TearDown() override
    {
        // The model holds a plain pointer to the library and so goes first. Both go before the
        // base TearDown, which also delivers the deletions they may have posted.
        model.reset();
        library.reset();
        ServiceFixture::TearDown();
    }

    // A caller may set other parts of the environment, but its timings are always overwritten. A
    // second call destroys the earlier model, so references from the first call become invalid.
    ScreenScraperViewModel& makeModel(ScreenScraperViewModel::Environment environment = {})
    {
        environment.timings = scaledTimings();
        model = std::make_unique<ScreenScraperViewModel>(library.get(), environment);
        runTask(model->untilAccountChecked());
        return *model;
    }

    // A game of the library whose ROM file exists under the ROM root.
    Game addGame(const QString& relativeRom, const QString& title)
    {
        // The path is relative to the ROM root and should name the system folder: "Megadrive/a.md"
        // becomes romRoot/Megadrive/a.md, and catalogue reads the system from that folder. The
        // game's own system is "megadrive" in any case.
        const Game game = GameBuilder()
                              .titolo(title)
                              .anno(1990)
                              .sviluppatore(QStringLiteral("Unknown"))
                              .rom(romRoot + u'/' + relativeRom)
                              .system(QStringLiteral("megadrive"));
        FileTree::write(game.rom, "rom");
        // setGames takes the full list, so the games already there are copied and kept.
        QList<Game> games = library->games();
        games.append(game);
        library->setGames(games);
        return game;
    }

    static CannedResponse served(const QByteArray& body, const QByteArray& contentType)
    {
        CannedResponse response;
        response.body = body;
        response.headers = {{"Content-Type", contentType}};
        return response;
    }
    QUrl validCover(const QString& name = QStringLiteral("box.png"))
    {
        return service.serveMedia(name, served(MediaSamples::image("png", 32, 32), "image/png"));
    }
    QUrl invalidVideo(const QString& name = QStringLiteral("video.mp4"))
    {
        // The header promises a video while the body is an HTML page, so only a look at the
        // content can tell that the file is bad.
        return service.serveMedia(name, served("<html><body>over quota</body></html>", "video/mp4"));
    }

    // A game record of the service: its id, name and media (type -> address).
    static QJsonObject gameRecord(const QString& id, const QList<std::pair<QString, QUrl>>& media = {})
    {
        // Each medium gets the region "wor" and the format "png", videos included; only type and
        // address vary.
        QJsonArray medias;
        for (const auto& [type, url] : media)
            medias.append(QJsonObject{{QStringLiteral("type"), type},
                                      {QStringLiteral("region"), QStringLiteral("wor")},
                                      {QStringLiteral("url"), url.toString()},
                                      {QStringLiteral("format"), QStringLiteral("png")}});
        return QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("noms"),
             QJsonArray{QJsonObject{{QStringLiteral("region"), QStringLiteral("wor")},
                                    {QStringLiteral("text"), QStringLiteral("Sonic the Hedgehog")}}}},
            {QStringLiteral("developpeur"),
             QJsonObject{{QStringLiteral("text"), QStringLiteral("Sonic Team")}}},
            {QStringLiteral("medias"), medias},
        };
    }
    // A record that can't be read gives an empty game instead of a failure here.
    static SSGame ssGame(const QJsonObject& record) { return SSGame::fromJson(record).value_or(SSGame{}); }
    static QByteArray recordBytes(const QJsonObject& record)
    {
        return QJsonDocument(record).toJson(QJsonDocument::Compact);
    }

    // Makes the service know the ROM's game under every name a search may ask for.
    void catalogue(const Game& game, const QJsonObject& record)
    {
        // The name of the ROM's parent folder, for instance "Megadrive" for
        // romRoot/Megadrive/a.md.
        const QString system = QFileInfo(game.rom).dir().dirName();
        // An unknown folder falls back to 75. The id only selects the category that decides which
        // candidate names are made; the record is registered without it.
        const int id = ScreenScraperSystemMapper::systemID(system).value_or(75);
        for (const QString& name :
             LookupNames::of(GameLookupInput::rom(game.rom, game.rom)).candidates(categorize(id)))
            service.addGame(QStringLiteral("romnom"), name, recordBytes(record));
    }

    // Looks up the current state. The game returned by addGame is a copy and doesn't show later
    // changes.
    std::optional<Game> libraryGame(const QUuid& id) const { return library->game(id); }

    QString romRoot;
    std::unique_ptr<GameLibraryManager> library;
    // Declared after the library, so that it would also be destroyed first without TearDown.
    std::unique_ptr<ScreenScraperViewModel> model;
};
