/*
 * Tests the import of picked BIOS files at two levels: first BIOSFileImporter with an explicit
 * destination and list of missing names, then BIOSImportViewModel with a fake dialog that supplies
 * the picks. The importer assigns each pick to a name, stages a copy in the destination and moves
 * it into place, and its result carries the names filled and an optional error. The view model
 * turns that into statuses, an error message and change signals. Tests run in a private home, and
 * contents() reduces a folder to names, first bytes and sizes, which shows which pick ended up
 * where.
 */
#include "installing/BIOSFileImporter.h"
#include "installing/BIOSImportViewModel.h"

#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "launching/BIOSRequirements.h"
#include "platform/SharedSavesFolder.h"
#include "support/FakeOpenPanel.h"
#include "support/FaultyFileSystem.h"
#include "support/FileTree.h"
#include "support/PrivateHomeTest.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cerrno>

using Op = FaultyFileSystem::Op;

namespace {

// Every message about a file that is too small starts with this, and the view model passes it on
// unchanged.
const QString refusedPrefix = QStringLiteral("The download failed verification and was not installed: ");

// A private home per test, so the BIOS folders start empty.
class BIOSImportTest : public PrivateHomeTest {
  protected:
    // A file the user picks: `size` bytes of `fill`, in a folder of its own so names may repeat.
    QString pickFile(const QString& name, qint64 size, char fill = 'p')
    {
        // The counter goes up before use, so the first pick of a test lies in "picked/1/". The
        // test with the picked link depends on that number.
        const QString file = path(QStringLiteral("picked/%1/").arg(++picks) + name);
        FileTree::write(file, QByteArray(size, fill));
        return file;
    }

    // Every file in the folder by name, each with its first byte and size ("p2048").
    static QMap<QString, QString> contents(const QString& folder)
    {
        // A map sorts by name, so comparisons do not depend on the order in which the folder is
        // listed.
        QMap<QString, QString> files;
        for (const QString& name : FileTree::names(folder)) {
            // An empty file has no first byte and shows as "-0", which keeps it distinct from a
            // file that is absent.
            const QByteArray bytes = FileTree::read(folder + u'/' + name);
            files.insert(name, QString(QLatin1Char(bytes.isEmpty() ? '-' : bytes.front())) +
                                   QString::number(bytes.size()));
        }
        return files;
    }

    int picks = 0;
};

// The importer reports filled names as a set, so expected lists are converted before comparing and
// their order has no meaning.
QSet<QString> nameSet(const QStringList& names)
{
    return {names.begin(), names.end()};
}

} // namespace

// Covers how picks are matched to names: a match that ignores letter case comes first, then any
// other pick takes a missing name that is still free, and once none is left a pick keeps its own
// name.
TEST_F(BIOSImportTest, PickedFilesAreFiledUnderTheMissingNames)
{
    struct Pick {
        const char* name;
        char fill;
    };
    struct Case {
        const char* label;
        QStringList stillMissing;
        QMap<QString, QString> before; // files in the destination first, as in contents()
        std::vector<Pick> picks;
        QStringList filled;
        QMap<QString, QString> after;
    };
    const QString a = QStringLiteral("kick40060.CD32");
    const QString b = QStringLiteral("kick40060.CD32.ext");
    // In the third case "KICK40060.cd32.EXT" claims the second name by its spelling, which leaves
    // the first for "other.rom". The result is a2048 and b2048 even though the picks came in the
    // other order. In the fifth case the picked name is already present and not missing, so the
    // pick goes to the one name that is, and the old file stays.
    const std::vector<Case> cases{
        {"same name in other letter case, written as expected",
         {QStringLiteral("scph5501.bin")},
         {},
         {{"SCPH5501.BIN", 'u'}},
         {QStringLiteral("scph5501.bin")},
         {{QStringLiteral("scph5501.bin"), QStringLiteral("u2048")}}},
        {"an unrelated name fills the first missing entry",
         {a, b},
         {},
         {{"my-cd32-rom.bin", 'x'}},
         {a},
         {{a, QStringLiteral("x2048")}}},
        {"a name like the second, then an unrelated one",
         {a, b},
         {},
         {{"KICK40060.cd32.EXT", 'b'}, {"other.rom", 'a'}},
         {a, b},
         {{a, QStringLiteral("a2048")}, {b, QStringLiteral("b2048")}}},
        {"extras keep their names, an existing extra is skipped",
         {QStringLiteral("A.bin")},
         {{QStringLiteral("D.bin"), QStringLiteral("o2048")}},
         {{"A.bin", 'a'}, {"C.bin", 'c'}, {"D.bin", 'd'}},
         {QStringLiteral("A.bin"), QStringLiteral("C.bin")},
         {{QStringLiteral("A.bin"), QStringLiteral("a2048")},
          {QStringLiteral("C.bin"), QStringLiteral("c2048")},
          {QStringLiteral("D.bin"), QStringLiteral("o2048")}}},
        {"a present name picked again fills the missing one",
         {b},
         {{a, QStringLiteral("o2048")}},
         {{"kick40060.CD32", 'n'}},
         {b},
         {{a, QStringLiteral("o2048")}, {b, QStringLiteral("n2048")}}},
        {"a file too small to count is replaced",
         {QStringLiteral("disksys.rom")},
         {{QStringLiteral("disksys.rom"), QStringLiteral("o100")}},
         {{"disksys.rom", 'n'}},
         {QStringLiteral("disksys.rom")},
         {{QStringLiteral("disksys.rom"), QStringLiteral("n2048")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString destination =
            path(QStringLiteral("dest/") + QLatin1String(c.label) + QStringLiteral("/BIOS"));
        // Reverses the notation of contents(): "o100" becomes 100 bytes of 'o', with the first
        // character as the fill and the rest as the size.
        for (auto it = c.before.begin(); it != c.before.end(); ++it)
            FileTree::write(destination + u'/' + it.key(),
                            QByteArray(it.value().mid(1).toInt(), it.value().front().toLatin1()));
        QStringList picked;
        // 2048 bytes is above the minimum of 1024, so size never decides the outcome here. The
        // fill letter identifies the pick afterwards.
        for (const Pick& p : c.picks)
            picked.append(pickFile(QString::fromUtf8(p.name), 2048, p.fill));

        const auto result = BIOSFileImporter::importPickedFiles(picked, destination, c.stillMissing);

        // In the case with extras, C.bin counts as filled although it was not missing, while
        // D.bin, which was already there, is left out.
        EXPECT_EQ(result.filled, nameSet(c.filled));
        EXPECT_EQ(result.errorMessage, std::nullopt);
        EXPECT_EQ(contents(destination), c.after); // hidden staging and previous copies included
    }
}

TEST_F(BIOSImportTest, NothingHappensWithoutPicksOrMissingNames)
{
    const QString destination = path(QStringLiteral("dest/BIOS"));
    const QString file = pickFile(QStringLiteral("scph5501.bin"), 2048);
    // The first pair has a missing name but no pick, the second a pick but no missing name.
    const std::vector<std::pair<QStringList, QStringList>> cases{
        {{}, {QStringLiteral("scph5501.bin")}},
        {{file}, {}},
    };
    for (const auto& [picked, missing] : cases) {
        const auto result = BIOSFileImporter::importPickedFiles(picked, destination, missing);
        EXPECT_TRUE(result.filled.isEmpty());
        EXPECT_EQ(result.errorMessage, std::nullopt);
        // The destination must not even be created, because an empty import ends before it touches
        // the disk.
        EXPECT_FALSE(QFileInfo::exists(destination));
    }
}

TEST_F(BIOSImportTest, FilesTheLaunchWouldNotCountAreRefused)
{
    struct Case {
        qint64 size;
        bool installed;
    };
    // The limit is inclusive: 1023 bytes are refused and 1024 are installed. Zero covers an empty
    // file.
    for (const Case c : {Case{0, false}, Case{500, false}, Case{1023, false}, Case{1024, true}}) {
        SCOPED_TRACE(c.size);
        const QString destination = path(QStringLiteral("dest/%1").arg(c.size));
        // An old file of 100 bytes occupies the name in every case, so the test shows both that a
        // good pick replaces it and that a refused one leaves it alone.
        FileTree::write(destination + QStringLiteral("/scph5501.bin"), QByteArray(100, 'o'));

        const auto result = BIOSFileImporter::importPickedFiles(
            {pickFile(QStringLiteral("my.bin"), c.size)}, destination, {QStringLiteral("scph5501.bin")});

        if (c.installed) {
            EXPECT_EQ(result.filled, nameSet({QStringLiteral("scph5501.bin")}));
            EXPECT_EQ(result.errorMessage, std::nullopt);
            // The exact listing also proves that no staging file and no copy of the replaced file
            // remain.
            EXPECT_EQ(FileTree::names(destination), QStringList{QStringLiteral("scph5501.bin")});
            EXPECT_EQ(QFileInfo(destination + QStringLiteral("/scph5501.bin")).size(), c.size);
        } else {
            EXPECT_TRUE(result.filled.isEmpty());
            // The message names the file as it was picked, "my.bin", and not the BIOS name it
            // would have received, so the user can tell which choice was wrong.
            EXPECT_EQ(result.errorMessage, refusedPrefix +
                                               QStringLiteral("“my.bin” is too small to be a BIOS file (") +
                                               QString::number(c.size) +
                                               QStringLiteral(" bytes; a BIOS file has at least 1024)."));
            // The file in place is untouched and no staging copy is left behind.
            EXPECT_EQ(contents(destination),
                      (QMap<QString, QString>{{QStringLiteral("scph5501.bin"), QStringLiteral("o100")}}));
        }
    }
}

TEST_F(BIOSImportTest, AFailedFileKeepsItsNameTakenAndTheLastFailureIsReported)
{
    const QString destination = path(QStringLiteral("dest/BIOS"));
    const QStringList missing{QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin")};
    // The picks have 10, 2048 and 0 bytes and none resembles a missing name, so they are assigned
    // in order: one to a.bin, two to b.bin, three to c.bin. The size check comes after that
    // assignment.
    const auto result = BIOSFileImporter::importPickedFiles({pickFile(QStringLiteral("one"), 10),
                                                             pickFile(QStringLiteral("two"), 2048, 't'),
                                                             pickFile(QStringLiteral("three"), 0)},
                                                            destination, missing);
    // "one" took a.bin and failed; "two" went to b.bin, not a.bin; only the last failure is kept.
    EXPECT_EQ(result.filled, nameSet({QStringLiteral("b.bin")}));
    EXPECT_EQ(result.errorMessage,
              refusedPrefix + QStringLiteral("“three” is too small to be a BIOS file (0 bytes; "
                                             "a BIOS file has at least 1024)."));
    // Neither a.bin nor c.bin exists, so a refused pick leaves nothing under the name it had been
    // given.
    EXPECT_EQ(contents(destination),
              (QMap<QString, QString>{{QStringLiteral("b.bin"), QStringLiteral("t2048")}}));
}

// Injects errors into single file operations through FaultyFileSystem. The importer must carry on
// with the next file, clean up its staging copies and bring back a file it had already moved
// aside.
TEST_F(BIOSImportTest, FileSystemFailuresSkipOneFileAndTheBatchGoesOn)
{
    // The expected text comes from the same error type the importer reports, so the test does not
    // depend on how the platform words EIO.
    const QString fault = FileError{EIO, {}}.description();
    struct Case {
        const char* label;
        // Decides for each operation whether it fails. It sees both paths, so a case can single
        // out one step for one file.
        std::function<bool(Op, const QString& from, const QString& to)> fails;
        bool oldB; // an earlier b.bin of 2048 'o' lies in the destination
        QStringList filled;
        QString message; // %1, %2, %3: the picked files
        QMap<QString, QString> after;
    };
    // Recognizes the hidden staging copy by its prefix. For b.bin the name starts with
    // ".b.staging-", without the extension, so callers pass "b". Whatever follows the prefix is
    // ignored.
    const auto stagingOf = [](const QString& to, const char* base) {
        return QFileInfo(to).fileName().startsWith(QStringLiteral(".") + QLatin1String(base) +
                                                   QStringLiteral(".staging-"));
    };
    // In the expected contents "12048" is the fill '1' followed by the size 2048, so a.bin came
    // from the first pick. Staging fails on a copy whose target is the staging file, and
    // installing fails on a move whose source is the staging file. In both cases the old b.bin
    // must still read o2048, and c.bin is imported all the same.
    const std::vector<Case> cases{
        {"the destination folder cannot be created",
         [](Op op, const QString&, const QString&) { return op == Op::createFolder; },
         false,
         {},
         fault,
         {}},
        {"the second file cannot be staged",
         [&](Op op, const QString&, const QString& to) { return op == Op::copy && stagingOf(to, "b"); },
         true,
         {QStringLiteral("a.bin"), QStringLiteral("c.bin")},
         QStringLiteral("Could not copy the download next to b.bin: %2: ") + fault,
         {{QStringLiteral("a.bin"), QStringLiteral("12048")},
          {QStringLiteral("b.bin"), QStringLiteral("o2048")},
          {QStringLiteral("c.bin"), QStringLiteral("32048")}}},
        {"the second file cannot be moved in, the old one is restored",
         [&](Op op, const QString& from, const QString&) { return op == Op::move && stagingOf(from, "b"); },
         true,
         {QStringLiteral("a.bin"), QStringLiteral("c.bin")},
         QStringLiteral("Could not put the new b.bin in place (previous version restored): ") + fault,
         {{QStringLiteral("a.bin"), QStringLiteral("12048")},
          {QStringLiteral("b.bin"), QStringLiteral("o2048")},
          {QStringLiteral("c.bin"), QStringLiteral("32048")}}},
        {"two failures, the last one is reported",
         [&](Op op, const QString&, const QString& to) {
             // The failures hit the first and third picks, with a success between them. The later
             // error replaces the earlier one, so the message names c.bin.
             return op == Op::copy && (stagingOf(to, "a") || stagingOf(to, "c"));
         },
         false,
         {QStringLiteral("b.bin")},
         QStringLiteral("Could not copy the download next to c.bin: %3: ") + fault,
         {{QStringLiteral("b.bin"), QStringLiteral("22048")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString destination = path(QStringLiteral("dest/") + QLatin1String(c.label));
        if (c.oldB)
            FileTree::write(destination + QStringLiteral("/b.bin"), QByteArray(2048, 'o'));
        // A returned errno makes the operation fail with it, and std::nullopt lets it through. The
        // lambda refers to the current case, so a new file system is built on every pass.
        FaultyFileSystem files([&](Op op, const QString& from, const QString& to) -> std::optional<int> {
            if (c.fails(op, from, to))
                return EIO;
            return std::nullopt;
        });
        const QStringList picked{pickFile(QStringLiteral("1"), 2048, '1'),
                                 pickFile(QStringLiteral("2"), 2048, '2'),
                                 pickFile(QStringLiteral("3"), 2048, '3')};

        const auto result = BIOSFileImporter::importPickedFiles(
            picked, destination, {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin")},
            files);

        EXPECT_EQ(result.filled, nameSet(c.filled));
        QString message = c.message;
        // The markers are replaced by their text because QString::arg() fills the lowest number
        // present first. In a message that holds only %3 it would insert the first path instead of
        // the third.
        message.replace(QStringLiteral("%1"), picked[0])
            .replace(QStringLiteral("%2"), picked[1])
            .replace(QStringLiteral("%3"), picked[2]);
        EXPECT_EQ(result.errorMessage, message);
        // An exact comparison of the folder also catches staging files and set-aside copies that
        // remain after a failure.
        EXPECT_EQ(contents(destination), c.after);
    }
}

TEST_F(BIOSImportTest, AnAbsentSharedFolderIsNotRecreated)
{
    // The share is set in the preferences but never created, as when a network drive is not
    // mounted. The destination is then asked for through BIOSRequirements, which takes it from
    // that setting.
    const QString share = path(QStringLiteral("mnt/nas/Zorvane Saves"));
    AppPrefs::setValue(SharedSavesFolder::preferenceKey, share);
    const auto result = BIOSFileImporter::importPickedFiles(
        {pickFile(QStringLiteral("scph5501.bin"), 2048)},
        BIOSRequirements::biosImportDestination(QStringLiteral("PSX")), {QStringLiteral("scph5501.bin")});
    EXPECT_TRUE(result.filled.isEmpty());
    EXPECT_EQ(result.errorMessage, SharedSavesFolder::notAvailableMessage(share));
    // Checks the topmost folder of the path, since creating any part of the share would make "mnt"
    // appear.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("mnt"))));
}

// Picks a symlink and expects a regular file with the content of its target. A copied link would
// stop working once the original is moved or deleted.
TEST_F(BIOSImportTest, APickedLinkIsInstalledAsTheFileItPointsTo)
{
    const QString target = pickFile(QStringLiteral("real.bin"), 2048, 'r');
    const QString link = path(QStringLiteral("links/scph5501.bin"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("links"))));
    // The link is relative and resolves from "links/", so it reaches the file picked above, the
    // first of this test and therefore in "picked/1/".
    ASSERT_TRUE(QFile::link(QStringLiteral("../picked/1/real.bin"), link));
    const QString destination = path(QStringLiteral("dest/BIOS"));

    const auto result =
        BIOSFileImporter::importPickedFiles({link}, destination, {QStringLiteral("scph5501.bin")});

    EXPECT_EQ(result.filled, nameSet({QStringLiteral("scph5501.bin")}));
    const QFileInfo installed(destination + QStringLiteral("/scph5501.bin"));
    // isSymLink() looks at the installed entry itself. The size alone would not tell, because
    // QFileInfo follows links when it reads a size.
    EXPECT_FALSE(installed.isSymLink());
    EXPECT_EQ(installed.size(), 2048);
}

// The view model over the real BIOS folders of the private home.
TEST_F(BIOSImportTest, StatusesFollowThePlausibilityRuleInTheSearchFolders)
{
    // Three situations for three names: one byte too few, exactly enough, and a file found outside
    // the BIOS folder in the system folder of RetroArch.
    const QString bios = BIOSRequirements::biosFolder();
    FileTree::write(bios + QStringLiteral("/scph5500.bin"), QByteArray(1023, 'x'));
    FileTree::write(bios + QStringLiteral("/scph5501.bin"), QByteArray(1024, 'x'));
    FileTree::write(path(QStringLiteral("config/retroarch/system/scph5502.bin")), QByteArray(4096, 'x'));
    FakeOpenPanel panel;

    // scph5500.bin is listed twice on purpose. Both rows must stay, in the given order and with
    // the same status.
    const BIOSImportViewModel model(QStringLiteral("PSX"),
                                    {QStringLiteral("scph5500.bin"), QStringLiteral("scph5501.bin"),
                                     QStringLiteral("scph5502.bin"), QStringLiteral("scph5500.bin")},
                                    panel);

    QStringList shown;
    for (const BIOSFileStatus& status : model.statuses())
        shown.append(status.expectedName +
                     (status.found ? QStringLiteral(" found") : QStringLiteral(" missing")));
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("scph5500.bin missing"), QStringLiteral("scph5501.bin found"),
                           QStringLiteral("scph5502.bin found"), QStringLiteral("scph5500.bin missing")}));
    // Equal names still get separate ids, so a view can tell the two rows apart.
    EXPECT_NE(model.statuses()[0].id, model.statuses()[3].id);
    EXPECT_EQ(model.errorMessage(), std::nullopt);
}

// Whether everything is found depends on the system and is not simply that every row is found. For
// PSX one of the three regional files is enough, while Amiga CD32 needs both of its files.
TEST_F(BIOSImportTest, AllFoundFollowsTheLaunchRule)
{
    struct Case {
        const char* system;
        QStringList expected;
        QStringList present;
        bool allFound;
    };
    const QStringList cd32{QStringLiteral("kick40060.CD32"), QStringLiteral("kick40060.CD32.ext")};
    const QStringList psx{QStringLiteral("scph5500.bin"), QStringLiteral("scph5501.bin"),
                          QStringLiteral("scph5502.bin")};
    // The last case expects no files at all. An empty list must give false, not the true that an
    // "all of them" check over nothing would yield.
    const std::vector<Case> cases{
        {"PSX", psx, {}, false},
        {"PSX", psx, {QStringLiteral("scph5502.bin")}, true},
        {"Amiga CD32", cd32, {QStringLiteral("kick40060.CD32")}, false},
        {"Amiga CD32", cd32, cd32, true},
        {"Amiga", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.system << " with " << c.present.join(u',').toStdString());
        // All cases share one home, so files of the previous case have to go first. Otherwise the
        // PSX file would still be there in later cases.
        QDir(BIOSRequirements::biosFolder()).removeRecursively();
        for (const QString& name : c.present)
            FileTree::write(BIOSRequirements::biosFolder() + u'/' + name, QByteArray(2048, 'x'));
        FakeOpenPanel panel;
        EXPECT_EQ(BIOSImportViewModel(QString::fromUtf8(c.system), c.expected, panel).allFound(), c.allFound);
    }
}

TEST_F(BIOSImportTest, CD32WithOneOfTwoFilesImportsTheOther)
{
    FileTree::write(BIOSRequirements::biosFolder() + QStringLiteral("/kick40060.CD32"),
                    QByteArray(2048, 'k'));
    FakeOpenPanel panel;
    BIOSImportViewModel model(QStringLiteral("Amiga CD32"),
                              {QStringLiteral("kick40060.CD32"), QStringLiteral("kick40060.CD32.ext")},
                              panel);
    // Stops here if the model already considers itself complete, since the checks after the import
    // would then prove nothing.
    ASSERT_FALSE(model.allFound());
    QSignalSpy statusesChanged(&model, &BIOSImportViewModel::statusesChanged);
    // The picked name resembles neither expected file, so the importer gives it to the only one
    // still missing.
    panel.answer = QStringList{pickFile(QStringLiteral("cd32 extended rom.bin"), 2048, 'e')};

    model.pickAndImportFiles();

    EXPECT_TRUE(model.allFound());
    EXPECT_TRUE(model.statuses()[1].found);
    // One import leads to one signal, however many rows it changes.
    EXPECT_EQ(statusesChanged.count(), 1);
    // The file that was already present keeps its 'k' content, so the pick did not overwrite it.
    EXPECT_EQ(contents(BIOSRequirements::biosFolder()),
              (QMap<QString, QString>{{QStringLiteral("kick40060.CD32"), QStringLiteral("k2048")},
                                      {QStringLiteral("kick40060.CD32.ext"), QStringLiteral("e2048")}}));
    ASSERT_EQ(panel.requests.size(), 1);
    EXPECT_TRUE(panel.requests[0].allowsMultipleSelection);
    // The prompt has to be the localized text. The second check rules out that the bare key
    // reaches the dialog.
    EXPECT_EQ(panel.requests[0].prompt, localizedText(QStringLiteral("bios_import_pick_button")));
    EXPECT_NE(panel.requests[0].prompt, QStringLiteral("bios_import_pick_button"));
}

TEST_F(BIOSImportTest, TheLastErrorStaysUntilTheNextPick)
{
    FakeOpenPanel panel;
    BIOSImportViewModel model(QStringLiteral("PSX"),
                              {QStringLiteral("scph5500.bin"), QStringLiteral("scph5501.bin")}, panel);
    // Both spies watch the whole test, so the counts further down are totals and not changes since
    // the last step.
    QSignalSpy errorChanged(&model, &BIOSImportViewModel::errorMessageChanged);
    QSignalSpy statusesChanged(&model, &BIOSImportViewModel::statusesChanged);

    // One file is written, the next one is refused: the row turns found and the error shows.
    panel.answer =
        QStringList{pickFile(QStringLiteral("scph5500.bin"), 2048), pickFile(QStringLiteral("x.bin"), 500)};
    model.pickAndImportFiles();
    EXPECT_TRUE(model.statuses()[0].found);
    EXPECT_FALSE(model.statuses()[1].found);
    // Everything counts as found although the second row is still missing, because one PSX file
    // satisfies the launch.
    EXPECT_TRUE(model.allFound());
    // dereferencing the message below needs a value, so the test stops here when there is none.
    ASSERT_TRUE(model.errorMessage());
    EXPECT_TRUE(model.errorMessage()->startsWith(refusedPrefix));
    EXPECT_EQ(errorChanged.count(), 1);
    EXPECT_EQ(statusesChanged.count(), 1);

    // A cancelled dialog clears the error and changes nothing else.
    panel.answer = std::nullopt;
    model.pickAndImportFiles();
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    // The second signal comes from clearing the message. The statuses stay at one signal because a
    // cancelled dialog copies nothing.
    EXPECT_EQ(errorChanged.count(), 2);
    EXPECT_EQ(statusesChanged.count(), 1);
    EXPECT_EQ(FileTree::names(BIOSRequirements::biosFolder()), QStringList{QStringLiteral("scph5500.bin")});
}

// Neo Geo CD has an import folder separate from the general one. "000-lo.lo" is not an expected
// name here, so it is stored as the missing neocd.bin.
TEST_F(BIOSImportTest, NeoGeoCDImportGoesToItsOwnFolder)
{
    FakeOpenPanel panel;
    BIOSImportViewModel model(QStringLiteral("Neo Geo CD"), {QStringLiteral("neocd.bin")}, panel);
    ASSERT_FALSE(model.allFound());
    panel.answer = QStringList{pickFile(QStringLiteral("000-lo.lo"), 2048, 'n')};

    model.pickAndImportFiles();

    EXPECT_TRUE(model.allFound());
    EXPECT_EQ(contents(BIOSRequirements::neoCDFolder()),
              (QMap<QString, QString>{{QStringLiteral("neocd.bin"), QStringLiteral("n2048")}}));
    // The check used for launching must agree with the view model, which shows that the file was
    // written where the launch looks.
    EXPECT_TRUE(BIOSRequirements::hasNeoCDBIOS());
}

// Without expected files there is no missing name, so even a large enough pick is dropped without
// an error and the BIOS folder is not created.
TEST_F(BIOSImportTest, NoExpectedFilesCopyNothing)
{
    FakeOpenPanel panel;
    BIOSImportViewModel model(QStringLiteral("Amiga"), {}, panel);
    panel.answer = QStringList{pickFile(QStringLiteral("kick34005.A500"), 2048)};
    model.pickAndImportFiles();
    EXPECT_TRUE(model.statuses().isEmpty());
    EXPECT_FALSE(model.allFound());
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(BIOSRequirements::biosFolder()));
}
