/*
 * Holds the values typed for a new game and turns them into a Game appended to the library. The
 * setters report through one changed() signal, and a new system also brings its core. saveGame()
 * does not check canSave(), so the caller does that first.
 */
#include "ui/manage/AddGameFormState.h"

#include "core/SetAndEmit.h"
#include "core/SystemTable.h"
#include "library/GameLibraryManager.h"

// m_sistema is declared before m_core, so it is ready when coreOf() reads it.
AddGameFormState::AddGameFormState(GameLibraryManager& library, QObject* parent)
    : QObject(parent), m_library(library), m_sistema(systems().first()), m_core(coreOf(m_sistema))
{
}

QStringList AddGameFormState::systems()
{
    return {SystemTable::of(ConsoleType::neogeo).system, SystemTable::of(ConsoleType::neogeocd).system};
}

QString AddGameFormState::coreOf(const QString& system)
{
    const SystemEntry& cd = SystemTable::of(ConsoleType::neogeocd);
    // A name other than the Neo Geo CD's gets the Neo Geo core, even one not offered.
    return system == cd.system ? cd.core : SystemTable::of(ConsoleType::neogeo).core;
}

void AddGameFormState::setTitolo(const QString& text)
{
    SetAndEmit::assign(m_titolo, text, this, &AddGameFormState::changed);
}

void AddGameFormState::setAnno(qint64 year)
{
    SetAndEmit::assign(m_anno, year, this, &AddGameFormState::changed);
}

void AddGameFormState::setSviluppatore(const QString& text)
{
    SetAndEmit::assign(m_sviluppatore, text, this, &AddGameFormState::changed);
}

void AddGameFormState::setVoto(qint64 rating)
{
    SetAndEmit::assign(m_voto, rating, this, &AddGameFormState::changed);
}

void AddGameFormState::setDescrizione(const QString& text)
{
    SetAndEmit::assign(m_descrizione, text, this, &AddGameFormState::changed);
}

void AddGameFormState::setRom(const QString& text)
{
    SetAndEmit::assign(m_rom, text, this, &AddGameFormState::changed);
}

void AddGameFormState::setSistema(const QString& system)
{
    // Assigned without the signal, so that a listener never sees the new system with the old core.
    if (!SetAndEmit::assign(m_sistema, system))
        return;
    m_core = coreOf(system);
    emit changed();
}

Game AddGameFormState::newGame() const
{
    Game game;
    // Each call makes another id, so saveGame() builds the game once and returns that one's id.
    game.id = QUuid::createUuid();
    game.titolo = m_titolo;
    game.anno = m_anno;
    game.sviluppatore = m_sviluppatore;
    game.voto = m_voto;
    game.rom = m_rom;
    game.core = m_core;
    game.system = m_sistema;
    if (!m_descrizione.isEmpty())
        game.descrizione = m_descrizione;
    game.totalPlayTimeSeconds = 0;
    game.favorite = false;
    return game;
}

QUuid AddGameFormState::saveGame()
{
    const Game game = newGame();
    // The game is captured by value because the function may run after saveGame() has returned. It
    // appends to the list the library hands it, not to one read earlier.
    QCoro::Task<quint64> adding = m_library.replaceAllAsync([game](const QList<Game>& games) {
        QList<Game> more = games;
        more.append(game);
        return more;
    });
    Q_UNUSED(adding); // runs to its end on its own
    // Returned without waiting for the library to finish.
    return game.id;
}
