/*
 * Tests the overview of all systems that need BIOS files: which systems it lists, how it decides
 * that a file is present, and what a pick does for one of them. The model reads the folders when
 * it is built and again on refresh() or after an import, so the tests write files first and then
 * build or refresh it. Picks come from a fake dialog, and helpers reduce the files of a system to
 * short strings such as "dc_boot.bin+". Expected folders and names are mostly taken from
 * BIOSRequirements, so that the overview and the launch cannot drift apart.
 */
#include "installing/BIOSStatusViewModel.h"

#include "launching/BIOSRequirements.h"
#include "support/FakeOpenPanel.h"
#include "support/FileTree.h"
#include "support/PrivateHomeTest.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>

namespace {

class BIOSStatusViewModelTest : public PrivateHomeTest {
  protected:
    // A file the user picks, `size` bytes long.
    QString pickFile(const QString& name, qint64 size)
    {
        // Each pick gets its own numbered folder, so a file name can be used again without
        // overwriting an earlier pick.
        const QString file = path(QStringLiteral("picked/%1/").arg(++picks) + name);
        FileTree::write(file, QByteArray(size, 'b'));
        return file;
    }

    // Finds a system by its exact key. The result refers to an entry of the model, so take what is
    // needed from it before a refresh replaces the entries.
    static const BIOSStatusViewModel::SystemEntry& entry(const BIOSStatusViewModel& model, const QString& key)
    {
        for (const BIOSStatusViewModel::SystemEntry& e : model.entries())
            if (e.systemKey == key)
                return e;
        ADD_FAILURE() << key.toStdString();
        // ADD_FAILURE marks the test as failed but lets it run on, so something must be returned.
        // The static entry outlives the call, and its empty file list makes later comparisons fail
        // without a crash.
        static const BIOSStatusViewModel::SystemEntry none;
        return none;
    }
    // "name+" for a found file, "name-" for a missing one.
    static QStringList files(const BIOSStatusViewModel& model, const QString& key)
    {
        QStringList list;
        for (const BIOSFileStatus& file : entry(model, key).files)
            list.append(file.expectedName + (file.found ? u'+' : u'-'));
        return list;
    }

    // One panel serves every model of a test, so its list of requests keeps growing across the
    // cases of a loop.
    FakeOpenPanel panel;
    int picks = 0;
};

} // namespace

TEST_F(BIOSStatusViewModelTest, ListsTwelveSystemsInOrderWithTheirNamesAndFolders)
{
    const BIOSStatusViewModel model(panel);
    QStringList titles;
    QStringList keys;
    // Title and key are collected separately because they can differ: "PlayStation (PSX)" is only
    // shown, while "PSX" is what the other calls expect.
    for (const BIOSStatusViewModel::SystemEntry& e : model.entries()) {
        titles.append(e.displayName);
        keys.append(e.systemKey);
    }
    EXPECT_EQ(titles,
              (QStringList{"Neo Geo (Arcade)", "Amiga", "Amiga CD32", "PlayStation (PSX)", "Sega Saturn",
                           "Sega CD / Mega CD", "PC-Engine CD / TurboGrafx-CD", "Famicom Disk System", "3DO",
                           "Dreamcast (optional)", "Sega NAOMI", "Sega NAOMI 2"}));
    EXPECT_EQ(keys, (QStringList{"Neo Geo", "Amiga", "Amiga CD32", "PSX", "Saturn", "Sega CD", "PC-Engine CD",
                                 "Famicom Disk System", "3DO", "Dreamcast", "NAOMI", "NAOMI 2"}));

    // Every system but Dreamcast lists what its launch expects; PC-Engine CD as for a disc image.
    for (const BIOSStatusViewModel::SystemEntry& e : model.entries()) {
        if (e.systemKey == QStringLiteral("Dreamcast"))
            continue;
        QStringList names;
        for (const BIOSFileStatus& file : e.files)
            names.append(file.expectedName);
        // The disc path matters only for PC-Engine CD, where the expected files depend on the kind
        // of game. Nothing opens the file, so it need not exist.
        EXPECT_EQ(names, BIOSRequirements::expectedBIOSFileNames(
                             e.systemKey,
                             e.systemKey == QStringLiteral("PC-Engine CD")
                                 ? std::optional<QString>(QStringLiteral("/dummy.chd"))
                                 : std::nullopt,
                             std::nullopt))
            << e.systemKey.toStdString();
        // Two empty lists would also be equal, so this makes sure that each system really names a
        // file.
        EXPECT_FALSE(names.isEmpty()) << e.systemKey.toStdString();
    }
    EXPECT_EQ(files(model, QStringLiteral("Dreamcast")), (QStringList{"dc_boot.bin-", "dc_flash.bin-"}));

    // Dreamcast is looked for in "dc" below each system folder and imported into the first.
    QStringList dreamcastFolders;
    for (const QString& folder : BIOSRequirements::biosSystemDirectories())
        dreamcastFolders.append(folder + QStringLiteral("/dc"));
    const auto definitions = BIOSStatusViewModel::definitions();
    // Index 9 is the place of Dreamcast in the order checked above. A system inserted before it
    // shifts this number.
    EXPECT_EQ(definitions.at(9).customLocations, std::optional(dreamcastFolders));
    EXPECT_EQ(BIOSStatusViewModel::importDestination(QStringLiteral("Dreamcast")), dreamcastFolders.first());
    // These systems have no folder rule of their own in the overview and must use the same
    // destination as the launch code.
    for (const char* key : {"NAOMI", "NAOMI 2", "PSX", "Neo Geo"})
        EXPECT_EQ(BIOSStatusViewModel::importDestination(QString::fromLatin1(key)),
                  BIOSRequirements::biosImportDestination(QString::fromLatin1(key)))
            << key;
}

TEST_F(BIOSStatusViewModelTest, PresenceFollowsThePlausibilityRuleInTheSearchedFolders)
{
    // The folders are in search order. Index 0 is also the one Dreamcast imports into, and index 1
    // is searched after it.
    const QStringList systemFolders = BIOSRequirements::biosSystemDirectories();
    // Found in a later searched folder; 1023 bytes count as missing, 1024 as present.
    FileTree::write(systemFolders.at(1) + QStringLiteral("/dc/dc_boot.bin"), QByteArray(1024, 'd'));
    FileTree::write(systemFolders.at(0) + QStringLiteral("/dc/dc_flash.bin"), QByteArray(1023, 'd'));
    // Outside "dc", Dreamcast's files do not count.
    FileTree::write(systemFolders.at(0) + QStringLiteral("/dc_flash.bin"), QByteArray(4096, 'd'));
    FileTree::write(BIOSRequirements::biosFolder() + QStringLiteral("/disksys.rom"), QByteArray(8192, 'f'));

    BIOSStatusViewModel model(panel);
    EXPECT_EQ(files(model, QStringLiteral("Dreamcast")), (QStringList{"dc_boot.bin+", "dc_flash.bin-"}));
    EXPECT_EQ(files(model, QStringLiteral("Famicom Disk System")), QStringList{"disksys.rom+"});

    // A refresh reads the folders again and replaces every entry at once.
    FileTree::write(systemFolders.at(0) + QStringLiteral("/dc/dc_flash.bin"), QByteArray(2048, 'd'));
    QSignalSpy changes(&model, &BIOSStatusViewModel::entriesChanged);
    // The id is copied here because the refresh replaces the entry it belongs to. A different id
    // afterwards shows that PSX was rebuilt although none of its files changed.
    const QUuid before = entry(model, QStringLiteral("PSX")).id;
    model.refresh();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(files(model, QStringLiteral("Dreamcast")), (QStringList{"dc_boot.bin+", "dc_flash.bin+"}));
    EXPECT_NE(entry(model, QStringLiteral("PSX")).id, before);
}

// Each case has one pick and several checks: the right name is filled, the file lies in the folder
// for that system, and other systems stay as they were.
TEST_F(BIOSStatusViewModelTest, APickFillsTheSystemsMissingNamesInItsImportFolder)
{
    struct Case {
        const char* system;
        const char* picked;
        QString destination;
        QStringList after;
    };
    // "flash.bin" is not equal to "dc_flash.bin", so it counts as an unrelated name and fills the
    // first missing one, dc_boot.bin. "SCPH5501.BIN" differs only in letter case and therefore
    // fills the second PSX name and not the first.
    const std::vector<Case> cases{
        {"Dreamcast",
         "flash.bin",
         BIOSRequirements::biosSystemDirectories().first() + QStringLiteral("/dc"),
         {"dc_boot.bin+", "dc_flash.bin-"}},
        {"NAOMI",
         "naomi.zip",
         BIOSRequirements::biosImportDestination(QStringLiteral("NAOMI")),
         {"naomi.zip+"}},
        {"PSX",
         "SCPH5501.BIN",
         BIOSRequirements::biosFolder(),
         {"scph5500.bin-", "scph5501.bin+", "scph5502.bin-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        BIOSStatusViewModel model(panel);
        // Amiga is not part of any case, so its files serve as the control that must not change.
        const QStringList others = files(model, QStringLiteral("Amiga"));
        panel.answer = QStringList{pickFile(QString::fromLatin1(c.picked), 2048)};
        model.pickAndImport(QString::fromLatin1(c.system));
        EXPECT_EQ(files(model, QString::fromLatin1(c.system)), c.after);
        EXPECT_EQ(model.errorMessage(), std::nullopt);
        EXPECT_EQ(files(model, QStringLiteral("Amiga")), others);
        // Takes the entry that became found and cuts off the mark: "naomi.zip+" gives "naomi.zip".
        // Each case ends with exactly one found file.
        const QString written = c.after.filter(QStringLiteral("+")).first().chopped(1);
        EXPECT_TRUE(QFileInfo(c.destination + u'/' + written).isFile()) << written.toStdString();
        // last() is the request of this case, since those of earlier cases are still in the shared
        // panel.
        EXPECT_EQ(panel.requests.last().prompt, QStringLiteral("Choose BIOS Files…"));
        EXPECT_TRUE(panel.requests.last().allowsMultipleSelection);
    }
}

TEST_F(BIOSStatusViewModelTest, TheErrorSurvivesARefreshAndTheNextPickClearsIt)
{
    BIOSStatusViewModel model(panel);
    // Too small to be a BIOS file: the importer refuses it and the row stays missing.
    panel.answer = QStringList{pickFile(QStringLiteral("scph5500.bin"), 500)};
    model.pickAndImport(QStringLiteral("PSX"));
    // The message is dereferenced below, so the test ends here when there is none.
    ASSERT_TRUE(model.errorMessage().has_value());
    EXPECT_TRUE(model.errorMessage()->contains(QStringLiteral("too small")))
        << model.errorMessage()->toStdString();
    EXPECT_EQ(files(model, QStringLiteral("PSX")),
              (QStringList{"scph5500.bin-", "scph5501.bin-", "scph5502.bin-"}));

    // Reading the folders again says nothing about the last import, so a refresh must leave its
    // error in place.
    model.refresh();
    EXPECT_TRUE(model.errorMessage().has_value());

    // A cancelled dialog clears the error and changes nothing else.
    panel.answer = std::nullopt;
    // The spy starts after the refresh above, so it counts only what the cancelled pick sends.
    QSignalSpy changes(&model, &BIOSStatusViewModel::entriesChanged);
    model.pickAndImport(QStringLiteral("PSX"));
    EXPECT_EQ(model.errorMessage(), std::nullopt);
    EXPECT_EQ(changes.count(), 0);
}

// The dialog must not open when a pick could have no effect, either because every file is present
// or because the key belongs to no system.
TEST_F(BIOSStatusViewModelTest, NothingToPickForASystemWithNothingMissingOrAnUnknownOne)
{
    FileTree::write(BIOSRequirements::biosFolder() + QStringLiteral("/disksys.rom"), QByteArray(8192, 'f'));
    BIOSStatusViewModel model(panel);
    // An answer is ready all the same, so a dialog opened by mistake would be seen as a request
    // and could also leave a second file in the folder.
    panel.answer = QStringList{pickFile(QStringLiteral("other.rom"), 2048)};
    model.pickAndImport(QStringLiteral("Famicom Disk System"));
    // Keys are compared with their letter case, so this spelling is an unknown system.
    model.pickAndImport(QStringLiteral("famicom disk system"));
    EXPECT_TRUE(panel.requests.isEmpty());
    EXPECT_EQ(FileTree::names(BIOSRequirements::biosFolder()), QStringList{"disksys.rom"});
}
