/*
 * Runs one table of paths through the five FileName helpers, so each row shows how their answers
 * differ for the same input. Extension, lower-case extension and the path or name without it are
 * checked together, which keeps the helpers consistent with one another on awkward names.
 */
#include "core/FileName.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <vector>

TEST(FileName, ExtensionFollowsTheLastPeriodOfTheLastComponent)
{
    // withoutExtension keeps the folders while baseName drops them. The last two columns differ
    // only where the name's single period comes first: for "/r/.pce", baseName is ".pce" but
    // nameBeforeLastPeriod is empty.
    struct Case {
        const char* path;
        const char* extension;
        const char* lowerExtension;
        const char* withoutExtension;
        const char* baseName;
        const char* nameBeforeLastPeriod;
    };
    const std::vector<Case> cases{
        {"a.cue", "cue", "cue", "a", "a", "a"},
        {".cue", "", "", ".cue", ".cue", ""}, // a name that starts with its only period has none
        {"/r/.pce", "", "", "/r/.pce", ".pce", ""},
        {"a.b.zip", "zip", "zip", "a.b", "a.b", "a.b"},
        {"noext", "", "", "noext", "noext", "noext"},
        {"dir.d/x", "", "", "dir.d/x", "x", "x"}, // a period in a folder name is not the file's
        {"A.CUE", "CUE", "cue", "A", "A", "A"},
        {"a.", "", "", "a", "a", "a"},
        {"/roms/SNES/Game.SFC", "SFC", "sfc", "/roms/SNES/Game", "Game", "Game"},
        {"/roms/SNES/Dr. Mario.nes", "nes", "nes", "/roms/SNES/Dr. Mario", "Dr. Mario", "Dr. Mario"},
        {"/roms/SNES/archive.tar.gz", "gz", "gz", "/roms/SNES/archive.tar", "archive.tar", "archive.tar"},
        {"/roms/SNES/.zip", "", "", "/roms/SNES/.zip", ".zip", ""},
        {"/roms/v1.2/Game", "", "", "/roms/v1.2/Game", "Game", "Game"},
        {"Game.", "", "", "Game", "Game", "Game"},
        {"", "", "", "", "", ""},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed path tells which row
    // failed.
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(FileName::extension(path), QString::fromUtf8(c.extension)) << c.path;
        EXPECT_EQ(FileName::lowerExtension(path), QString::fromUtf8(c.lowerExtension)) << c.path;
        EXPECT_EQ(FileName::withoutExtension(path), QString::fromUtf8(c.withoutExtension)) << c.path;
        EXPECT_EQ(FileName::baseName(path), QString::fromUtf8(c.baseName)) << c.path;
        EXPECT_EQ(FileName::nameBeforeLastPeriod(path), QString::fromUtf8(c.nameBeforeLastPeriod)) << c.path;
    }
}
