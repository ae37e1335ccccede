/*
 * Checks how a row saves an edited title and ROM file name, using real files in a temporary root
 * and a library of one game. A save looks the game up, checks the typed name, moves the file and
 * only then updates the library; a refused update moves the file back. The row reaches all this
 * through an Environment whose callbacks read the fixture's fields, so a test changes the root or
 * the game's presence by setting a field. The file system counts the moves and can be told to
 * fail, which lets the tests show that a refused save touched nothing. The last test covers the
 * badge, which depends on the game's fields alone.
 */
#include "ui/manage/GameItemRowState.h"

#include "support/FaultyFileSystem.h"
#include "support/FileTree.h"
#include "support/QStringPrinter.h"
#include "support/ShellFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {

// A row over a temporary ROM root and a library of one game held here.
class GameItemRowStateTest : public ShellFixture {
  protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        rom = addROM(QStringLiteral("NeoGeoAES/game.zip"));
        // The two files hold different text, so reading a path later tells which file is there and
        // not only that one exists.
        FileTree::write(rom, "game");
        sibling = addROM(QStringLiteral("NeoGeoAES/other.zip"));
        FileTree::write(sibling, "other");
        stored = game(QStringLiteral("Blast Zone"), rom, QStringLiteral("Neo Geo"), QStringLiteral("fbneo"));
    }

    // The callbacks capture the fixture and read its fields when called, so a change made after
    // the row was built still takes effect. The file system is passed by address and has to
    // outlive the row.
    GameItemRowState::Environment environment()
    {
        return {&files, [this] { return root; },
                [this](const QUuid& id) {
                    return inLibrary && stored.id == id ? std::optional(stored) : std::nullopt;
                },
                [this](const Game& edited) {
                    // Counted before the refusal, so a test can tell an update that was tried and
                    // failed from one that was never reached.
                    ++updates;
                    // With goneAtUpdate the lookup still finds the game and only the write fails,
                    // as when the game disappears between the two.
                    if (!inLibrary || goneAtUpdate)
                        return false;
                    stored = edited;
                    return true;
                }};
    }
    // A row in edit mode with these fields typed.
    std::unique_ptr<GameItemRowState> editing(const QString& title, const QString& fileName)
    {
        auto row = std::make_unique<GameItemRowState>(stored, environment(), LocalizationManager::shared());
        row->startEditing();
        row->setEditedTitle(title);
        row->setEditedRomFileName(fileName);
        return row;
    }
    QString text(const char* key) const
    {
        return LocalizationManager::shared().localized(QString::fromLatin1(key));
    }
    // Only joins the path; the file need not exist, and several tests use it for names that must
    // not.
    QString inFolder(const QString& name) const { return roms() + QStringLiteral("/NeoGeoAES/") + name; }

    FaultyFileSystem files;
    // An empty optional stands for a user who has no ROM root configured.
    std::optional<QString> root = roms();
    QString rom;
    QString sibling;
    Game stored;
    bool inLibrary = true;
    bool goneAtUpdate = false;
    int updates = 0;
};

} // namespace

// Every name the user may type, with what the save does: the ROM's name afterwards, the message
// shown (empty when saved), and whether the scan would lose the file under it, so that the user
// is asked first (and renames it once confirmed). Refused names leave every file as it was.
TEST_F(GameItemRowStateTest, SavingRenamesTheFileOnlyForANewValidName)
{
    // 251 letters and ".zip" make 255 bytes, the longest name accepted; one letter more makes 256
    // and is refused.
    const QString longest = QString(251, QLatin1Char('n')) + QStringLiteral(".zip");
    const QString tooLong = QString(252, QLatin1Char('n')) + QStringLiteral(".zip");
    // Two bytes a letter: 128 of them and ".zip" take 260 bytes in 132 letters.
    const QString tooLongInBytes = QString(128, QChar(0x00E9)) + QStringLiteral(".zip");
    const QString pipe = inFolder(QStringLiteral("pipe.zip"));
    // A FIFO takes up its name without being a regular file, so a check that looked only for
    // regular files would miss it. Its case below must be refused as existing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A device node needs root to be made: the file system reports one.
    files.devices.insert(inFolder(QStringLiteral("device.zip")));
    const auto message = [this](const char* key, const QVariantList& arguments = {}) {
        return LocalizationManager::shared().localized(QString::fromLatin1(key), arguments);
    };
    // The warning names the folder and the extensions scanned in it. The match ignores case, which
    // is why "game.7Z" below is saved without a question.
    const QString unscanned =
        message("rename_unscanned_message", {QStringLiteral("NeoGeoAES"), QStringLiteral(".zip, .7z")});
    // When asks is set, the first save returns false with a warning, and the rename happens only
    // through confirmUnscannedRename().
    struct Case {
        QString typed;
        QString file;  // the ROM's name afterwards
        QString error; // the message, or empty when saved
        bool asks = false;
    };
    // A blank name keeps the old one, and blanks around a name are dropped: "  x.zip \n" becomes
    // "x.zip". A change of case alone is a real rename. A backslash is an ordinary character,
    // while a slash or a colon is refused. "." and ".." have messages of their own, but "..." is a
    // plain name that merely lacks a scanned extension, so it asks. The last three meet a regular
    // file, a FIFO and a device, and each counts as existing.
    const QList<Case> cases = {
        {QStringLiteral("game.zip"), QStringLiteral("game.zip"), {}},
        {QStringLiteral("   "), QStringLiteral("game.zip"), {}},
        {QString(), QStringLiteral("game.zip"), {}},
        {QStringLiteral("  x.zip \n"), QStringLiteral("x.zip"), {}},
        {QStringLiteral("GAME.zip"), QStringLiteral("GAME.zip"), {}},
        {QStringLiteral("game.7Z"), QStringLiteral("game.7Z"), {}},
        {QStringLiteral("back\\slash.zip"), QStringLiteral("back\\slash.zip"), {}},
        {longest, longest, {}},
        {QStringLiteral("game"), QStringLiteral("game"), {}, true},
        {QStringLiteral("game.txt"), QStringLiteral("game.txt"), {}, true},
        {QStringLiteral("neogeo.zip"), QStringLiteral("neogeo.zip"), {}, true}, // the BIOS's name
        {QStringLiteral("a/b.zip"), QStringLiteral("game.zip"), message("rename_error_invalid")},
        {QStringLiteral("a:b.zip"), QStringLiteral("game.zip"), message("rename_error_invalid")},
        {QStringLiteral("."), QStringLiteral("game.zip"), message("rename_error_this_folder")},
        {QStringLiteral(" .. "), QStringLiteral("game.zip"), message("rename_error_parent_folder")},
        {QStringLiteral("..."), QStringLiteral("..."), {}, true},
        {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b.zip"), QStringLiteral("game.zip"),
         message("file_name_nul")},
        {tooLong, QStringLiteral("game.zip"), message("file_name_too_long", {qint64(256)})},
        {tooLongInBytes, QStringLiteral("game.zip"), message("file_name_too_long", {qint64(260)})},
        {QStringLiteral("other.zip"), QStringLiteral("game.zip"), message("rename_error_exists")},
        {QStringLiteral("pipe.zip"), QStringLiteral("game.zip"), message("rename_error_exists")},
        {QStringLiteral("device.zip"), QStringLiteral("game.zip"), message("rename_error_exists")},
    };
    const Game original = stored;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.typed.left(40).toStdString());
        // Each case starts from the same library entry, because a saved case has changed its title
        // and path.
        stored = original;
        // The counter runs on through all the cases, so each one compares with its value at the
        // start.
        const int movesBefore = files.calls(FaultyFileSystem::Op::move);
        // The title's leading blanks are deliberate: they must be saved as typed, unlike those of
        // the file name.
        auto row = editing(QStringLiteral("  New Title"), each.typed);
        bool saved = row->saveChanges();
        if (each.asks) {
            // Nothing is touched before the user confirms.
            EXPECT_FALSE(saved);
            ASSERT_TRUE(row->unscannedWarning());
            EXPECT_EQ(*row->unscannedWarning(), unscanned);
            EXPECT_FALSE(row->renameErrorMessage());
            EXPECT_EQ(files.calls(FaultyFileSystem::Op::move), movesBefore);
            EXPECT_EQ(FileTree::read(rom), QByteArray("game"));
            EXPECT_EQ(stored.titolo, original.titolo);
            EXPECT_TRUE(row->isEditing());
            // Confirming finishes the same save and reports its success, so the checks below serve
            // both kinds of case.
            saved = row->confirmUnscannedRename();
            EXPECT_FALSE(row->unscannedWarning());
        } else {
            EXPECT_FALSE(row->unscannedWarning());
        }

        EXPECT_EQ(saved, each.error.isEmpty());
        // The row leaves edit mode exactly when the save went through, so a refused name can be
        // corrected in place.
        EXPECT_EQ(row->isEditing(), !saved);
        const QString path = inFolder(each.file);
        // For a refused name this path is the old one, so the read shows that the file is still in
        // its place with its content.
        EXPECT_EQ(FileTree::read(path), QByteArray("game"));
        if (saved) {
            EXPECT_FALSE(row->renameErrorMessage());
            EXPECT_EQ(stored.titolo, QStringLiteral("  New Title"));
            EXPECT_EQ(stored.rom, path);
            // Typing the current name or only blanks must not reach the file system at all, though
            // the title is still saved.
            if (each.file == QStringLiteral("game.zip")) {
                EXPECT_EQ(files.calls(FaultyFileSystem::Op::move), movesBefore);
            }
        } else {
            ASSERT_TRUE(row->renameErrorMessage());
            EXPECT_EQ(*row->renameErrorMessage(), each.error);
            EXPECT_EQ(stored.titolo, original.titolo);
            EXPECT_EQ(stored.rom, rom);
            // The field keeps the text exactly as typed, with its blanks: " .. " stays " .. ".
            EXPECT_EQ(row->editedRomFileName(), each.typed);
            EXPECT_EQ(files.calls(FaultyFileSystem::Op::move), movesBefore);
        }
        EXPECT_EQ(FileTree::read(sibling), QByteArray("other"));
        // The FIFO must still be there and still be a FIFO: a move onto its name would have left a
        // regular file.
        EXPECT_EQ(QFileInfo(pipe).isFile(), false);
        EXPECT_TRUE(QFileInfo::exists(pipe));
        // Back to the start for the next case.
        if (path != rom) {
            ASSERT_TRUE(QFile::rename(path, rom));
        }
    }
    // QDir::Files lists regular files and leaves out the FIFO, so the two are game.zip and
    // other.zip: no case left a stray copy.
    EXPECT_EQ(QDir(roms() + QStringLiteral("/NeoGeoAES")).entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(inFolder(QStringLiteral("device.zip"))));
}

// A warning closed without confirming leaves the row editing and the file as it was; a name the
// scan did not take before (a file added by hand) is renamed without asking.
TEST_F(GameItemRowStateTest, TheUnscannedNameWarningCanBeClosedAndOnlyGuardsScannedFiles)
{
    auto row = editing(QStringLiteral("T"), QStringLiteral("game.bak"));
    EXPECT_FALSE(row->saveChanges());
    ASSERT_TRUE(row->unscannedWarning());
    row->dismissUnscannedWarning();
    EXPECT_FALSE(row->unscannedWarning());
    // Closing the warning also drops the pending rename, so a late confirmation can't carry it
    // out.
    EXPECT_FALSE(row->confirmUnscannedRename()) << "nothing to confirm once closed";
    EXPECT_TRUE(row->isEditing());
    EXPECT_EQ(FileTree::read(rom), QByteArray("game"));
    EXPECT_EQ(stored.rom, rom);

    // A .txt file is not among the scanned names, so renaming it to .bak takes nothing away from
    // the scan and there is nothing to ask.
    const QString byHand = addROM(QStringLiteral("NeoGeoAES/notes.txt"));
    FileTree::write(byHand, "by hand");
    stored.rom = byHand;
    // A new row is needed, as the old one was built for game.zip.
    row = editing(QStringLiteral("T"), QStringLiteral("notes.bak"));
    EXPECT_TRUE(row->saveChanges());
    EXPECT_FALSE(row->unscannedWarning());
    EXPECT_EQ(stored.rom, inFolder(QStringLiteral("notes.bak")));
}

TEST_F(GameItemRowStateTest, OnlyARegularFileInsideTheRootIsRenamed)
{
    const QString outside = dir.filePath(QStringLiteral("elsewhere/game.zip"));
    FileTree::write(outside, "outside");
    // This folder's path begins with the root's own text, as "/a/roms-more" does with "/a/roms".
    // Comparing the bare strings would take it for a path inside the root.
    const QString beside = roms() + QStringLiteral("-more/game.zip");
    FileTree::write(beside, "beside");
    const QString link = inFolder(QStringLiteral("link.zip"));
    // The link sits in the root but leads out of it, so the path alone looks right; it must be
    // refused by where or what it really is.
    ASSERT_TRUE(QFile::link(outside, link));
    struct Case {
        const char* name;
        QString rom;
        std::optional<QString> root;
    };
    const QList<Case> cases = {
        {"outside the root", outside, roms()},
        {"a link inside the root", link, roms()},
        {"beside the root, its name starting with the root's", beside, roms()},
        {"no root configured", rom, std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        stored.rom = each.rom;
        // The last case has a valid file but no root to hold it, and gets the same message as a
        // file outside.
        root = each.root;
        auto row = editing(QStringLiteral("T"), QStringLiteral("renamed.zip"));
        EXPECT_FALSE(row->saveChanges());
        ASSERT_TRUE(row->renameErrorMessage());
        EXPECT_EQ(*row->renameErrorMessage(), text("rename_error_outside_root"));
        EXPECT_EQ(stored.rom, each.rom);
        EXPECT_EQ(stored.titolo, QStringLiteral("Blast Zone"));
    }
    // Checked over all the cases together: each refusal came before any move was tried.
    EXPECT_EQ(files.calls(FaultyFileSystem::Op::move), 0);
    EXPECT_EQ(FileTree::read(outside), QByteArray("outside"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(GameItemRowStateTest, AFailedMoveSavesNothingAndTheAlertCanBeDismissed)
{
    // Entered with its links resolved, since the temporary directory may itself be reached through
    // one.
    files.unmovable.insert(QFileInfo(rom).canonicalFilePath());
    auto row = editing(QStringLiteral("Changed"), QStringLiteral("new.zip"));
    EXPECT_FALSE(row->saveChanges());
    ASSERT_TRUE(row->renameErrorMessage());
    // The user sees the system error's own description, here the one for denied permission.
    EXPECT_EQ(*row->renameErrorMessage(), (FileError{EACCES, {}}.description()));
    // The library is written only after the file has moved, so a failed move leaves no entry
    // pointing to a name that doesn't exist.
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(stored.titolo, QStringLiteral("Blast Zone"));
    EXPECT_TRUE(row->isEditing());
    EXPECT_EQ(row->editedTitle(), QStringLiteral("Changed"));

    // Cancel fills the fields again and keeps the message; the alert's button clears it.
    row->cancelEditing();
    EXPECT_FALSE(row->isEditing());
    EXPECT_EQ(row->editedTitle(), QStringLiteral("Blast Zone"));
    EXPECT_EQ(row->editedRomFileName(), QStringLiteral("game.zip"));
    EXPECT_TRUE(row->renameErrorMessage());
    row->dismissError();
    EXPECT_FALSE(row->renameErrorMessage());
}

TEST_F(GameItemRowStateTest, AnEmptyTitleIsSavedAndOtherFieldsKeepTheLibrarysValues)
{
    auto row = editing(QString(), QStringLiteral("game.zip"));
    // Changed elsewhere while the row was being edited.
    stored.userEdited = true;
    // The save must start from the library's present game and put only the edited fields into it.
    // Writing back the copy the row was built with would lose these two changes.
    stored.voto = 3;
    ASSERT_TRUE(row->saveChanges());
    EXPECT_EQ(stored.titolo, QString());
    EXPECT_EQ(stored.userEdited, true);
    EXPECT_EQ(stored.voto, 3);
}

// The variants that named the renamed file name it under its new name; the game's other ROMs
// (its CD twin) stay as they are.
TEST_F(GameItemRowStateTest, VariantsNamingTheRenamedFileFollowIt)
{
    // Only a path: no such file is made, as the save has no reason to touch it.
    const QString cd = roms() + QStringLiteral("/NeoGeoCD/game.chd");
    stored.variants = QList<GameVariant>{
        {QUuid::createUuid(), QStringLiteral("AES"), rom, QStringLiteral("fbneo"), QStringLiteral("Neo Geo")},
        {QUuid::createUuid(), QStringLiteral("CD"), cd, QStringLiteral("neocd"),
         QStringLiteral("Neo Geo CD")}};
    // Copied before the save, which replaces stored and its variants with it.
    const QList<GameVariant> before = *stored.variants;
    auto row = editing(stored.titolo, QStringLiteral("renamed.zip"));
    ASSERT_TRUE(row->saveChanges());
    ASSERT_TRUE(stored.variants);
    ASSERT_EQ(stored.variants->size(), 2);
    EXPECT_EQ(stored.variants->at(0).rom, inFolder(QStringLiteral("renamed.zip")));
    EXPECT_EQ(stored.variants->at(0).id, before[0].id);
    // Compared as a whole, so no field of the other variant may change.
    EXPECT_EQ(stored.variants->at(1), before[1]);
}

TEST_F(GameItemRowStateTest, AGameNoLongerInTheLibraryKeepsItsFile)
{
    // Gone before the save: the file is not touched.
    inLibrary = false;
    auto row = editing(QStringLiteral("T"), QStringLiteral("new.zip"));
    EXPECT_FALSE(row->saveChanges());
    EXPECT_EQ(*row->renameErrorMessage(), text("rename_error_missing_game"));
    EXPECT_EQ(files.calls(FaultyFileSystem::Op::move), 0);
    EXPECT_EQ(FileTree::read(rom), QByteArray("game"));

    // Gone when the update comes: the file gets its old name back.
    inLibrary = true;
    // Now the lookup succeeds, so the file is moved to new.zip before the update is refused; the
    // save then has to undo the move.
    goneAtUpdate = true;
    row = editing(QStringLiteral("T"), QStringLiteral("new.zip"));
    EXPECT_FALSE(row->saveChanges());
    EXPECT_EQ(*row->renameErrorMessage(), text("rename_error_missing_game"));
    // One attempt in all: the first half stopped before the update, and the second reached it.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(FileTree::read(rom), QByteArray("game"));
    EXPECT_FALSE(QFile::exists(inFolder(QStringLiteral("new.zip"))));
}

TEST_F(GameItemRowStateTest, ATargetMadeAfterTheCheckIsNeverReplaced)
{
    const QString target = inFolder(QStringLiteral("late.zip"));
    // Creates the target just as the move is asked for, after the row has found the name free. The
    // empty result injects no error, so the move itself has to refuse an existing target; a plain
    // POSIX rename would replace it.
    FaultyFileSystem racing([&target](FaultyFileSystem::Op op, const QString&, const QString& to) {
        if (op == FaultyFileSystem::Op::move && to == target && !QFile::exists(target))
            FileTree::write(target, "late");
        return std::optional<int>();
    });
    // The environment is put together by hand to swap in this file system; the lookup and the
    // update remain the fixture's.
    auto row = std::make_unique<GameItemRowState>(
        stored,
        GameItemRowState::Environment{&racing, [this] { return root; }, environment().current,
                                      environment().update},
        LocalizationManager::shared());
    row->startEditing();
    row->setEditedRomFileName(QStringLiteral("late.zip"));
    EXPECT_FALSE(row->saveChanges());
    EXPECT_EQ(*row->renameErrorMessage(), text("rename_error_exists"));
    EXPECT_EQ(FileTree::read(target), QByteArray("late"));
    // Both files keep their own content, so neither was written over the other.
    EXPECT_EQ(FileTree::read(rom), QByteArray("game"));
    EXPECT_EQ(stored.rom, rom);
}

TEST_F(GameItemRowStateTest, TheBadgeShowsTheGamesSystemAndCDOnlyForNeoGeoCDGames)
{
    struct Case {
        QString rom;
        QString system;
        QString core;
        bool cd;
        QString badge;
        bool orange;
    };
    const QString neoGeo = QStringLiteral("Neo Geo");
    const QString neoGeoCD = QStringLiteral("Neo Geo CD");
    // A game is on CD if its last extension is .chd in any case, its system is exactly "Neo Geo
    // CD" or its core is neocd; "a.chd.zip" ends in .zip and is not. The badge shows the system's
    // name, an empty one reading as Neo Geo, and a CD game of Neo Geo reads Neo Geo CD. Other
    // systems keep their name and never get the CD badge: a PSX .CHD is on CD but shows "PSX". The
    // lower-case "neo geo cd" matches nothing and is shown as it is.
    const QList<Case> cases = {
        {QStringLiteral("/r/a.zip"), neoGeo, QStringLiteral("fbneo"), false, neoGeo, false},
        {QStringLiteral("/r/a.CHD"), neoGeo, QStringLiteral("fbneo"), true, neoGeoCD, true},
        {QStringLiteral("/r/a.zip"), neoGeoCD, QStringLiteral("fbneo"), true, neoGeoCD, true},
        {QStringLiteral("/r/a.zip"), neoGeo, QStringLiteral("neocd"), true, neoGeoCD, true},
        {QStringLiteral("/r/a.zip"), QString(), QStringLiteral("fbneo"), false, neoGeo, false},
        {QStringLiteral("/r/a.chd"), QString(), QStringLiteral("fbneo"), true, neoGeoCD, true},
        {QStringLiteral("/r/a.sfc"), QStringLiteral("SNES"), QStringLiteral("snes9x"), false,
         QStringLiteral("SNES"), false},
        {QStringLiteral("/r/a.CHD"), QStringLiteral("PSX"), QStringLiteral("swanstation"), true,
         QStringLiteral("PSX"), false},
        {QStringLiteral("/r/a.chd.zip"), QStringLiteral("Arcade"), QStringLiteral("fbneo"), false,
         QStringLiteral("Arcade"), false},
        {QStringLiteral("/r/a.zip"), QStringLiteral("neo geo cd"), QStringLiteral("fbneo"), false,
         QStringLiteral("neo geo cd"), false},
        {QStringLiteral("/r/a.chd"), QStringLiteral("Sega CD"), QStringLiteral("genesis_plus_gx"), true,
         QStringLiteral("Sega CD"), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.rom.toStdString() + " " + each.system.toStdString());
        // The paths don't exist on disk: the three functions are static and judge by the game's
        // fields alone.
        const Game shown = game(QStringLiteral("T"), each.rom, each.system, each.core);
        EXPECT_EQ(GameItemRowState::isCDGame(shown), each.cd);
        EXPECT_EQ(GameItemRowState::badgeText(shown), each.badge);
        EXPECT_EQ(GameItemRowState::showsCDBadge(shown), each.orange);
    }
}
