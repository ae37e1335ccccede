/*
 * Holds the title and file name being edited for one game and carries out the save. A save checks
 * the new name, moves the file on disk, then updates the library, and moves the file back if the
 * library refuses. A problem leaves editing on and is published as an error message or as a
 * warning that waits for the user's answer. Confirming that warning runs the whole save again with
 * the question switched off. `startEditing` has to come first, as it fills the edited texts.
 */
#include "ui/manage/GameItemRowState.h"

#include "core/FileName.h"
#include "core/LocalizationManager.h"
#include "core/SetAndEmit.h"
#include "core/SystemTable.h"
#include "platform/FileSystem.h"
#include "scanning/ROMScanner.h"
#include "ui/BuiltInText.h"

#include <QFileInfo>

#include <cerrno>

GameItemRowState::GameItemRowState(Game game, Environment environment,
                                   const LocalizationManager& localization, QObject* parent)
    : QObject(parent), m_game(std::move(game)), m_env(std::move(environment)), m_localization(localization)
{
}

void GameItemRowState::setEditedTitle(const QString& title)
{
    SetAndEmit::assign(m_editedTitle, title, this, &GameItemRowState::editedTitleChanged);
}

void GameItemRowState::setEditedRomFileName(const QString& name)
{
    SetAndEmit::assign(m_editedRomFileName, name, this, &GameItemRowState::editedRomFileNameChanged);
}

void GameItemRowState::startEditing()
{
    setEditedTitle(m_game.titolo);
    setEditedRomFileName(fileNameOf(m_game.rom));
    SetAndEmit::assign(m_isEditing, true, this, &GameItemRowState::editingChanged);
}

// Goes back to the game as it was at construction or at the last successful save. Listeners of
// `editingChanged` run before the texts are reset and still see what was typed.
void GameItemRowState::cancelEditing()
{
    SetAndEmit::assign(m_isEditing, false, this, &GameItemRowState::editingChanged);
    setEditedTitle(m_game.titolo);
    setEditedRomFileName(fileNameOf(m_game.rom));
}

// True means the library took the change. False covers a failure as well as a warning that still
// waits for an answer.
bool GameItemRowState::saveChanges()
{
    return save(false);
}

// Does nothing unless a warning is pending. The warning is cleared first, then all other checks
// run again, since the folder may have changed while the question was open.
bool GameItemRowState::confirmUnscannedRename()
{
    if (!m_unscannedWarning)
        return false;
    dismissUnscannedWarning();
    return save(true);
}

void GameItemRowState::dismissUnscannedWarning()
{
    SetAndEmit::assign(m_unscannedWarning, std::nullopt, this, &GameItemRowState::unscannedWarningChanged);
}

// The early returns leave `m_game` and the editing mode alone, so the user can correct the name
// and try again.
bool GameItemRowState::save(bool keepUnscanned)
{
    // The library's copy, so a change made elsewhere meanwhile survives; a game that is gone
    // leaves its file alone.
    const std::optional<Game> current = m_env.current(m_game.id);
    const QString missing = text(QStringLiteral("rename_error_missing_game"), {});
    if (!current) {
        fail(missing);
        return false;
    }
    Game updated = *current;
    const QString currentName = fileNameOf(updated.rom);
    // Outer spaces don't count: " a.zip " equals "a.zip". An empty or unchanged name skips the
    // whole rename, and the title is saved without touching the disk.
    const QString newName = m_editedRomFileName.trimmed();
    // Set once the move has succeeded, so later it tells whether there is a move to undo.
    std::optional<QString> renamedFrom;
    QString renamedTo;
    if (!newName.isEmpty() && newName != currentName) {
        // Tested before `isValidFileName`, which also refuses these two but would lead to the
        // message about “/” and “:”.
        if (newName == u"." || newName == u"..") {
            fail(m_localization.localized(newName == u"." ? QStringLiteral("rename_error_this_folder")
                                                          : QStringLiteral("rename_error_parent_folder")));
            return false;
        }
        if (!isValidFileName(newName)) {
            fail(text(QStringLiteral("rename_error_invalid"),
                      QStringLiteral("The file name can't contain “/” or “:”.")));
            return false;
        }
        switch (FileName::unfitName(newName)) {
        case FileName::Unfit::none:
            break;
        case FileName::Unfit::nul:
            fail(m_localization.localized(QStringLiteral("file_name_nul")));
            return false;
        case FileName::Unfit::tooLong:
            fail(m_localization.localized(QStringLiteral("file_name_too_long"),
                                          {qint64(FileName::nameBytes(newName))}));
            return false;
        }
        const auto source = renamableSource(updated.rom);
        // `renamableSource` has already reported the reason.
        if (!source)
            return false;
        // Built in the folder of the resolved path, so the file stays in its real folder even if
        // the library reaches it through a link.
        const QString target = FileSystem::childPath(QFileInfo(*source).path(), newName);
        const QString exists =
            text(QStringLiteral("rename_error_exists"),
                 QStringLiteral("A file with this name already exists in the same folder."));
        if (m_env.files->exists(target, FileSystem::Links::noFollow)) {
            fail(exists);
            return false;
        }
        // A name the scan does not take would drop the game, its note and statistics with it, at
        // the next scan: the user decides.
        if (!keepUnscanned) {
            if (std::optional<QString> warning = unscannedWarning(*source, target)) {
                // Nothing has been moved yet. The save ends here and resumes from the start
                // through `confirmUnscannedRename`.
                SetAndEmit::assign(m_unscannedWarning, std::move(warning), this,
                                   &GameItemRowState::unscannedWarningChanged);
                return false;
            }
        }
        // Never over a file that appeared since the check.
        const FileResult<> moved = m_env.files->moveNoReplace(*source, target);
        if (!moved.ok()) {
            // A file that appeared after the check above gets the same message as one found by it.
            fail(moved.error().code == EEXIST ? exists : moved.error().description());
            return false;
        }
        renamedFrom = *source;
        renamedTo = target;
        // The library keeps its own spelling of the folder. If `/roms` links to `/data/roms`, the
        // file moves to `/data/roms/neogeo/b.zip` while the game records `/roms/neogeo/b.zip`.
        // Both old spellings are passed, as a variant may use either.
        moveROM(updated, {updated.rom, *source},
                FileSystem::childPath(QFileInfo(updated.rom).path(), newName));
    }
    updated.titolo = m_editedTitle;
    // A refusal is treated as a game that is gone. The file then goes back to its old name, again
    // without replacing a file that has taken that name meanwhile.
    if (!m_env.update(updated)) {
        if (renamedFrom)
            m_env.files->moveNoReplace(renamedTo, *renamedFrom);
        fail(missing);
        return false;
    }
    // Set before the signal, so listeners that ask for the game get the saved one.
    m_game = updated;
    SetAndEmit::assign(m_isEditing, false, this, &GameItemRowState::editingChanged);
    return true;
}

void GameItemRowState::moveROM(Game& game, const QStringList& from, const QString& to)
{
    // A variant left at the old path would name a file that is gone, and keep the game listed
    // under it after every scan.
    if (game.variants) {
        // Variants with other paths are separate files and keep them.
        for (GameVariant& variant : *game.variants) {
            if (from.contains(variant.rom))
                variant.rom = to;
        }
    }
    game.rom = to;
}

// Returns the path with links resolved, or reports the reason and returns nothing. The entry must
// be a regular file below the ROM root.
std::optional<QString> GameItemRowState::renamableSource(const QString& rom)
{
    const FileResult<FileSystem::Info> info = m_env.files->info(rom, FileSystem::Links::noFollow);
    if (!info.ok()) {
        fail(info.error().description());
        return std::nullopt;
    }
    const std::optional<QString> root = m_env.romRoot ? m_env.romRoot() : std::nullopt;
    // `canonicalFilePath` is empty for a path that doesn't exist, so an unset or vanished root
    // ends in the refusal below.
    const QString canonicalRoot = root ? QFileInfo(*root).canonicalFilePath() : QString();
    const QString canonical = QFileInfo(rom).canonicalFilePath();
    // Compares resolved paths, so a link can't lead out of the root unnoticed. The prefix is the
    // root joined with an empty name, because a bare `/roms` would also match `/roms2/a.zip`.
    if (info->type != FileSystem::Info::Type::file || canonicalRoot.isEmpty() || canonical.isEmpty() ||
        !canonical.startsWith(FileSystem::childPath(canonicalRoot, QString()))) {
        fail(text(QStringLiteral("rename_error_outside_root"), {}));
        return std::nullopt;
    }
    return canonical;
}

// Expects a source from `renamableSource`, already resolved and below the root.
std::optional<QString> GameItemRowState::unscannedWarning(const QString& source, const QString& target) const
{
    const std::optional<QString> root = m_env.romRoot ? m_env.romRoot() : std::nullopt;
    const QString canonicalRoot = root ? QFileInfo(*root).canonicalFilePath() : QString();
    // Warns if the scan takes the old name but not the new one. A file the scan ignores already
    // has nothing to lose by the rename.
    if (!ROMScanner::scanTakes(canonicalRoot, source) || ROMScanner::scanTakes(canonicalRoot, target))
        return std::nullopt;
    const QString below = FileSystem::childPath(canonicalRoot, QString());
    // The first folder below the root: for root `/roms` and source `/roms/neogeo/a.zip` it is
    // `neogeo`.
    const QString folder = source.mid(below.size()).section(u'/', 0, 0);
    QStringList endings;
    for (const QString& extension : ROMScanner::scannedExtensions(canonicalRoot, source))
        endings.append(u'.' + extension);
    return m_localization.localized(QStringLiteral("rename_unscanned_message"),
                                    {folder, endings.join(QStringLiteral(", "))});
}

// Editing stays on and the refused name stays in the field.
void GameItemRowState::dismissError()
{
    SetAndEmit::assign(m_renameErrorMessage, std::nullopt, this,
                       &GameItemRowState::renameErrorMessageChanged);
}

// Emits even if the message is the same as before, so a repeated failure is announced again.
void GameItemRowState::fail(const QString& message)
{
    m_renameErrorMessage = message;
    emit renameErrorMessageChanged();
}

// An empty `builtIn` means there is no text to offer beside the key, and the localization is asked
// directly.
QString GameItemRowState::text(const QString& key, const QString& builtIn) const
{
    return builtIn.isEmpty() ? m_localization.localized(key)
                             : BuiltInText::text(m_localization, key, builtIn);
}

// One sign is enough. The file ending is compared without regard to case, so `A.CHD` counts, while
// system and core must match exactly.
bool GameItemRowState::isCDGame(const Game& game)
{
    return game.rom.toLower().endsWith(QStringLiteral(".chd")) ||
           game.system == QStringLiteral("Neo Geo CD") || game.core == QStringLiteral("neocd");
}

// A `.chd` file alone doesn't earn the badge, since a game of another system can have one too. A
// game without a system counts as part of the family.
bool GameItemRowState::showsCDBadge(const Game& game)
{
    const QString neoGeo = SystemTable::of(ConsoleType::neogeo).system;
    const QString neoGeoCD = SystemTable::of(ConsoleType::neogeocd).system;
    const bool neoGeoFamily = game.system.isEmpty() || game.system == neoGeo || game.system == neoGeoCD;
    return neoGeoFamily && isCDGame(game);
}

// The CD test comes first and overrides the stored system. Without a system, `a.chd` gets the CD
// system's name and `a.zip` the cartridge system's.
QString GameItemRowState::badgeText(const Game& game)
{
    if (showsCDBadge(game))
        return SystemTable::of(ConsoleType::neogeocd).system;
    return game.system.isEmpty() ? SystemTable::of(ConsoleType::neogeo).system : game.system;
}

// Without a slash `lastIndexOf` gives -1, so the text is taken from 0 and returned whole.
QString GameItemRowState::fileNameOf(const QString& rom)
{
    return rom.mid(rom.lastIndexOf(QLatin1Char('/')) + 1);
}

// An empty name passes here; `save` has dealt with it before asking.
bool GameItemRowState::isValidFileName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char(':')) &&
           name != QStringLiteral(".") && name != QStringLiteral("..");
}
