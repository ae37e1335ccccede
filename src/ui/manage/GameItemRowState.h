#pragma once

#include "core/Game.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class FileSystem;
class LocalizationManager;

// One row of the game management list in edit mode: the title and ROM file name being typed and
// the save that renames the ROM file in its folder before the library takes the edited game.
// GUI thread.
class GameItemRowState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY editingChanged)
    Q_PROPERTY(QString editedTitle READ editedTitle WRITE setEditedTitle NOTIFY editedTitleChanged)
    Q_PROPERTY(QString editedRomFileName READ editedRomFileName WRITE setEditedRomFileName NOTIFY
                   editedRomFileNameChanged)
  public:
    // What a save reaches beyond the row.
    struct Environment {
        FileSystem* files = nullptr;
        // The configured ROM root; only a file inside it is renamed.
        std::function<std::optional<QString>()> romRoot;
        // The library's game with that id now, or none.
        std::function<std::optional<Game>(const QUuid&)> current;
        // Hands the edited game to the library; false when it holds no game with that id.
        std::function<bool(const Game&)> update;
    };

    GameItemRowState(Game game, Environment environment, const LocalizationManager& localization,
                     QObject* parent = nullptr);

    const Game& game() const { return m_game; }
    bool isEditing() const { return m_isEditing; }
    const QString& editedTitle() const { return m_editedTitle; }
    const QString& editedRomFileName() const { return m_editedRomFileName; }
    void setEditedTitle(const QString& title);
    void setEditedRomFileName(const QString& name);
    const std::optional<QString>& renameErrorMessage() const { return m_renameErrorMessage; }
    // Set by a save whose new file name the scan would not take (the game would leave the library
    // at the next scan): what happens then, for the user to confirm or not.
    const std::optional<QString>& unscannedWarning() const { return m_unscannedWarning; }

    // Fills the fields from the game and enters edit mode.
    void startEditing();
    // Leaves edit mode and fills the fields again; an error shown stays.
    void cancelEditing();
    // Renames the ROM file when its name was changed, then hands the game with the typed title
    // (and the new path) to the library and leaves edit mode. On a failure nothing is saved, the
    // row stays in edit mode and the message is set; false then.
    // A new name the scan of the ROM's system folder would not take stops the save before any
    // file is touched and sets the warning instead; false then.
    bool saveChanges();
    void dismissError();
    // The save again, the name taken although the scan will not find the file under it.
    bool confirmUnscannedRename();
    // The warning closed without renaming; the row stays in edit mode.
    void dismissUnscannedWarning();

    // The CD rule: a ".chd" ROM, the "Neo Geo CD" system or the "neocd" core.
    static bool isCDGame(const Game& game);
    // The orange "Neo Geo CD" badge: a Neo Geo game (or one without a system) the CD rule takes.
    static bool showsCDBadge(const Game& game);
    // The game's own system; "Neo Geo CD" by the CD rule for Neo Geo games, "Neo Geo" with no system.
    static QString badgeText(const Game& game);
    // The last component of a ROM path, extension included.
    static QString fileNameOf(const QString& rom);
    // Neither "/" nor ":" in the name, and neither "." nor "..". What no folder takes, a NUL or a
    // name too long, is FileName::unfitName's to say.
    static bool isValidFileName(const QString& name);

  signals:
    void editingChanged();
    void editedTitleChanged();
    void editedRomFileNameChanged();
    void renameErrorMessageChanged();
    void unscannedWarningChanged();

  private:
    bool save(bool keepUnscanned);
    // The warning when the scan takes the ROM under its name now (both canonical paths) and
    // would not under the new one.
    std::optional<QString> unscannedWarning(const QString& source, const QString& target) const;
    void fail(const QString& message);
    QString text(const QString& key, const QString& builtIn) const;
    // The ROM file moved from any of the spellings `from` to `to`: the game's `rom` and every
    // variant naming the file follow it.
    static void moveROM(Game& game, const QStringList& from, const QString& to);
    // The canonical path of the ROM when it is a regular file inside the ROM root; else the
    // failure is set.
    std::optional<QString> renamableSource(const QString& rom);

    Game m_game;
    Environment m_env;
    const LocalizationManager& m_localization;
    bool m_isEditing = false;
    QString m_editedTitle;
    QString m_editedRomFileName;
    std::optional<QString> m_renameErrorMessage;
    std::optional<QString> m_unscannedWarning;
};
