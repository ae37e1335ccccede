#pragma once

#include "library/GameLibraryManager.h"
#include "support/GameBuilder.h"
#include "support/ManualScheduler.h"
#include "support/MockWikidata.h"
#include "support/ShellFixture.h"
#include "support/TaskRunner.h"

#include <atomic>
#include <memory>

// A library manager over a temporary "Library.json" holding the given games, with its debounced
// save held back (so every write counted is an explicit save), and a Wikidata stand-in.
class EnrichmentFixture : public ShellFixture {
  protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The base addresses go into this test's preferences.
        wikidata = std::make_unique<MockWikidata>();
    }
    void TearDown() override
    {
        mock().release();
        library.reset();
        wikidata.reset();
        ShellFixture::TearDown();
    }

    MockWikidata& mock() { return *wikidata; }

    GameLibraryManager& loadLibrary(const QList<Game>& games)
    {
        writeLibrary(games);
        GameLibraryManager::Environment env = libraryEnvironment();
        env.scheduler = &scheduler;
        env.writeLibrary = [writes = writes](const QList<Game>& list, const QString& path,
                                             const QString& backups, const QDateTime& now) {
            ++*writes;
            return LibraryDiskWriter::write(list, path, backups, now);
        };
        library = std::make_unique<GameLibraryManager>(env);
        EXPECT_TRUE(runTask(library->loadUnifiedLibraryAsync())->done);
        *writes = 0;
        return *library;
    }

    // A game with every field the enrichment fills already set.
    static Game fullGame(const QString& title)
    {
        const QUuid id = QUuid::createUuid();
        return GameBuilder()
            .id(id)
            .titolo(title)
            .anno(1985)
            .sviluppatore(QStringLiteral("Sega AM7"))
            .pubblicazione(QStringLiteral("Sega"))
            .genere(QStringLiteral("Action"))
            .dataPubblicazione(QStringLiteral("1985-01-01"))
            .voto(7)
            .rom(QStringLiteral("/roms/Megadrive/%1.md").arg(id.toString(QUuid::WithoutBraces)))
            .core(QStringLiteral("genesis_plus_gx"))
            .system(QStringLiteral("Mega Drive"));
    }

    // The title's search finds one item, whose facts are `facts`.
    void scriptItem(const QString& title, const QString& qid, const CannedResponse& facts)
    {
        mock().search(title, MockWikidata::searchBody({{qid, QStringLiteral("1991 video game")}}));
        mock().facts(qid, facts);
    }
    void scriptItem(const QString& title, const QString& qid, const QByteArray& facts)
    {
        CannedResponse response;
        response.body = facts;
        scriptItem(title, qid, response);
    }

    std::unique_ptr<MockWikidata> wikidata;
    ManualScheduler scheduler;
    std::shared_ptr<std::atomic<int>> writes = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<GameLibraryManager> library;
};
