/*
 * Checks the plain text report on RetroArch, four cores and two overlays, once with nothing in
 * place and once with everything found. Both tests pass the engine candidates and core folders in,
 * and the overlays are looked up below the ROM folder from AppPrefs. The whole text is compared,
 * so the order of lines, the wording and the missing line feed at the end all count.
 */
#include "launching/RetroArchDiagnostics.h"

#include "LaunchingTestEnvironment.h"
#include "core/AppPrefs.h"
#include "support/QStringPrinter.h"

class RetroArchDiagnosticsTest : public LaunchingTestEnvironment {
  protected:
    // The optional first folder stays unset, so the report is built from the two folders inside
    // the test's area.
    CoreResolver::CoreFolders folders() const
    {
        return {std::nullopt, path(QStringLiteral("system-cores")), path(QStringLiteral("user-cores"))};
    }
};

TEST_F(RetroArchDiagnosticsTest, NothingInstalled)
{
    EXPECT_EQ(RetroArchDiagnostics::diagnostics({path(QStringLiteral("bin/retroarch"))}, folders()),
              QStringLiteral("RetroArch: <not found>\n"
                             "fbneo core: <not found>\n"
                             "neocd core: <not found>\n"
                             "snes9x core: <not found>\n"
                             "nestopia core: <not found>\n"
                             "overlay AES: <none>\n"
                             "overlay CD: <none>"));
}

TEST_F(RetroArchDiagnosticsTest, ReportsWhatIsFound)
{
    const QString engine = path(QStringLiteral("bin/retroarch"));
    writeFile(engine, "#!/bin/sh\n");
    for (const char* core : {"fbneo", "neocd", "snes9x", "nestopia"})
        writeSized(path(QStringLiteral("user-cores/") + QLatin1String(core) + QStringLiteral("_libretro.so")),
                   20000);
    // The Neo Geo CD falls back to the cartridge overlay.
    const QString roms = path(QStringLiteral("roms"));
    writeFile(roms + QStringLiteral("/Overlay/Neo Geo/neogeo.cfg"), "overlays = 1\n");
    // Has to be set before the report is made, since the overlay is searched below this folder.
    AppPrefs::setRomRootPath(roms);

    const QString cores = path(QStringLiteral("user-cores/"));
    const QString overlay = roms + QStringLiteral("/Overlay/Neo Geo/neogeo.cfg");
    // The first candidate does not exist, so the report must pass over it and name the second.
    EXPECT_EQ(RetroArchDiagnostics::diagnostics({path(QStringLiteral("missing")), engine}, folders()),
              QStringLiteral("RetroArch: ") + engine + QStringLiteral("\nfbneo core: ") + cores +
                  QStringLiteral("fbneo_libretro.so\nneocd core: ") + cores +
                  QStringLiteral("neocd_libretro.so\nsnes9x core: ") + cores +
                  QStringLiteral("snes9x_libretro.so\nnestopia core: ") + cores +
                  QStringLiteral("nestopia_libretro.so\noverlay AES: ") + overlay +
                  QStringLiteral("\noverlay CD: ") + overlay);
}
