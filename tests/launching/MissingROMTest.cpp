/*
 * Checks which text describes a missing game file: the general one, or the one that names the root
 * folder. The folder is named only if it is missing itself and the file's path lies inside it.
 */
#include "launching/MissingROM.h"

#include "LaunchingTestEnvironment.h"
#include "core/LocalizationManager.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {
class MissingROMTest : public LaunchingTestEnvironment {};
} // namespace

TEST_F(MissingROMTest, TheFolderIsNamedOnlyWhenTheFileLiesInARootThatIsAway)
{
    const QString there = path(QStringLiteral("roms"));
    // This folder is not created, like a library on a disk that is not mounted.
    const QString away = path(QStringLiteral("disk/roms"));
    ASSERT_TRUE(QDir().mkpath(there));
    const QString fileText = localizedText(QStringLiteral("error_rom_not_found"));
    const QString folderText = localizedText(QStringLiteral("error_rom_root_not_found"), {away});
    // "disk/roms2" starts with the same characters as "disk/roms" without lying inside it, so the
    // comparison must end at a path separator. Blanks, line feeds and a final slash around the
    // root are ignored.
    const struct {
        const char* name;
        QString rom;
        std::optional<QString> root;
        QString text;
    } cases[] = {
        {"root there, file gone", there + QStringLiteral("/NES/Gone.nes"), there, fileText},
        {"root away", away + QStringLiteral("/NES/Game.nes"), away, folderText},
        {"root away, set with blanks and a final slash", away + QStringLiteral("/NES/Game.nes"),
         QStringLiteral("  ") + away + QStringLiteral("/\n"), folderText},
        {"root away, file elsewhere", there + QStringLiteral("/NES/Gone.nes"), away, fileText},
        {"root away, file in a folder of a similar name", away + QStringLiteral("2/NES/Game.nes"), away,
         fileText},
        {"no root", away + QStringLiteral("/NES/Game.nes"), std::nullopt, fileText},
        {"empty root", away + QStringLiteral("/NES/Game.nes"), QString(), fileText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MissingROM::description(c.rom, c.root), c.text);
    }
}
