#pragma once

#include "core/Game.h"

#include <QObject>
#include <QString>
#include <QStringList>

class GameLibraryManager;

// The add-game form: a game typed in by hand for one of the two Neo Geo systems, its core
// following the system. GUI thread.
class AddGameFormState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString titolo READ titolo WRITE setTitolo NOTIFY changed)
    Q_PROPERTY(QString sistema READ sistema WRITE setSistema NOTIFY changed)
  public:
    explicit AddGameFormState(GameLibraryManager& library, QObject* parent = nullptr);

    // The systems offered, by display name: the Neo Geo and the Neo Geo CD.
    static QStringList systems();
    // The default core of a system offered.
    static QString coreOf(const QString& system);

    const QString& titolo() const { return m_titolo; }
    qint64 anno() const { return m_anno; }
    const QString& sviluppatore() const { return m_sviluppatore; }
    qint64 voto() const { return m_voto; }
    const QString& descrizione() const { return m_descrizione; }
    const QString& rom() const { return m_rom; }
    const QString& sistema() const { return m_sistema; }
    const QString& core() const { return m_core; }

    void setTitolo(const QString& text);
    void setAnno(qint64 year);
    void setSviluppatore(const QString& text);
    void setVoto(qint64 rating);
    void setDescrizione(const QString& text);
    void setRom(const QString& text);
    // A new system sets its core.
    void setSistema(const QString& system);

    // A title and a ROM path typed, blanks counting as text.
    bool canSave() const { return !m_titolo.isEmpty() && !m_rom.isEmpty(); }
    // The game the form describes, with a new id.
    Game newGame() const;
    // Appends the game to the library (normalised, persisted); returns its id.
    QUuid saveGame();

  signals:
    void changed();

  private:
    GameLibraryManager& m_library;
    QString m_titolo;
    qint64 m_anno = 1990;
    QString m_sviluppatore = QStringLiteral("SNK");
    qint64 m_voto = 7;
    QString m_descrizione;
    QString m_rom;
    QString m_sistema;
    QString m_core;
};
