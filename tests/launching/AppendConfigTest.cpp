/*
 * Checks what buildAppendConfig leaves on disk for one launch: an append file in the runtime
 * folder and, for some cores, a per-game override and core options below the config folder. The
 * fixture points XDG_RUNTIME_DIR into the test's own folder, and build() calls the function with a
 * fixed overlay answer while counting the look-ups. Tests then read the files back, the append
 * file as exact text and the others mostly as key-value pairs through settingsIn. Refused launches
 * are judged by an empty result and the recorded log.
 */
#include "launching/AppendConfigBuilder.h"

#include "LaunchingTestEnvironment.h"
#include "launching/RetroArchConfigurator.h"
#include "support/LogRecorder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using AppendConfigBuilder::buildAppendConfig;

namespace {

using Settings = QMap<QString, QString>; // key -> value as written (encoded)

// The settings of a configuration file written in the key = "value" form; other lines are skipped.
Settings settingsIn(const QByteArray& bytes)
{
    // The value group is greedy and runs to the last quote on the line, so escaped quotes inside a
    // value stay in it undecoded. A line such as "# tuned by hand" has no match and drops out.
    static const QRegularExpression line(QStringLiteral(R"re(^(\S+) = "(.*)"$)re"));
    Settings settings;
    for (const QString& text : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        if (const auto match = line.match(text); match.hasMatch())
            settings.insert(match.captured(1), match.captured(2));
    }
    return settings;
}

class AppendConfigTest : public LaunchingTestEnvironment {
  protected:
    void SetUp() override
    {
        LaunchingTestEnvironment::SetUp();
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // The old value is already saved here, so TearDown can put it back even if this assertion
        // fails: a fatal failure in SetUp skips the test body but not TearDown.
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("runtime"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path(QStringLiteral("runtime"))));
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        LaunchingTestEnvironment::TearDown();
    }

    QString appendFile(const QString& baseName) const
    {
        return path(QStringLiteral("runtime/Zorvane/")) + baseName + QStringLiteral(".append.cfg");
    }
    static QString configFile(const QString& relative)
    {
        return RetroArchConfigurator::configDir() + QLatin1Char('/') + relative;
    }
    // Builds the file for a ROM with a fixed overlay answer, counting the overlay look-ups.
    std::optional<QString> build(const QString& rom, const QString& system, const QString& core,
                                 const std::optional<QString>& overlay)
    {
        m_lookups = 0;
        // An empty core name stays an empty path; joined to the folder it would look like a core
        // path with no file name.
        const QString corePath =
            core.isEmpty() ? QString() : QStringLiteral("/usr/lib/x86_64-linux-gnu/libretro/") + core;
        return buildAppendConfig(rom, system, QStringLiteral("Metal Slug"), corePath,
                                 [this, overlay](const QString&, const QString&, const QString&) {
                                     ++m_lookups;
                                     return overlay;
                                 });
    }

    int m_lookups = 0;

  private:
    QByteArray m_savedRuntime;
};

const QString overlayPath = QStringLiteral("/roms/Overlay/mslug.cfg");

} // namespace

TEST_F(AppendConfigTest, LinesOverridesAndCoreOptionsPerCore)
{
    const QString on = QStringLiteral("true");
    const Settings video{{QStringLiteral("video_fullscreen"), on},
                         {QStringLiteral("video_windowed_fullscreen"), on}};
    Settings overlayOn = video;
    overlayOn.insert({{QStringLiteral("input_overlay_enable"), on},
                      {QStringLiteral("input_overlay"), overlayPath},
                      {QStringLiteral("input_overlay_auto_rotate"), on},
                      {QStringLiteral("input_overlay_opacity"), QStringLiteral("1.000000")}});
    Settings overlayOff = video;
    overlayOff.insert(QStringLiteral("input_overlay_enable"), QStringLiteral("false"));
    Settings flatScreen = overlayOff;
    flatScreen.insert({{QStringLiteral("aspect_ratio_index"), QStringLiteral("1")},
                       {QStringLiteral("video_scale_integer"), QStringLiteral("false")}});
    Settings dreamcast = overlayOff;
    dreamcast.insert(QStringLiteral("aspect_ratio_index"), QStringLiteral("1"));

    const QStringList videoLines{QStringLiteral("video_fullscreen = \"true\""),
                                 QStringLiteral("video_windowed_fullscreen = \"true\"")};
    const QStringList onLines =
        videoLines + QStringList{QStringLiteral("input_overlay_enable = \"true\""),
                                 QStringLiteral("input_overlay = \"") + overlayPath + QStringLiteral("\""),
                                 QStringLiteral("input_overlay_auto_rotate = \"true\"")};
    const QStringList offLines = videoLines + QStringList{QStringLiteral("input_overlay_enable = \"false\"")};

    const struct {
        const char* core;
        const char* system;
        std::optional<QString> overlay;
        // When false, the callback must not run at all. The PSP and Nintendo 3DS cases supply an
        // overlay path anyway, to show that it has no effect on the lines.
        bool looksUpOverlay;
        QStringList lines;
        QMap<QString, Settings> configFiles; // below the config folder
    } cases[] = {
        {"fbneo_libretro.so",
         "Neo Geo",
         overlayPath,
         true,
         onLines,
         {{QStringLiteral("FinalBurn Neo/mslug.cfg"), overlayOn}}},
        {"fbneo_libretro.so",
         "Neo Geo",
         std::nullopt,
         true,
         offLines,
         {{QStringLiteral("FinalBurn Neo/mslug.cfg"), overlayOff}}},
        {"ppsspp_libretro.so",
         "PSP",
         overlayPath,
         false,
         offLines,
         {{QStringLiteral("PPSSPP/mslug.cfg"), flatScreen}}},
        {"azahar_libretro.so",
         "Nintendo 3DS",
         overlayPath,
         false,
         offLines,
         {{QStringLiteral("Azahar/mslug.cfg"), flatScreen},
          {QStringLiteral("Azahar/Azahar.opt"),
           {{QStringLiteral("citra_layout_option"), QStringLiteral("single_screen")}}}}},
        {"flycast_libretro.so",
         "Dreamcast",
         std::nullopt,
         true,
         offLines,
         {{QStringLiteral("Flycast/mslug.cfg"), dreamcast}}},
        {"flycast_libretro.so",
         "NAOMI",
         std::nullopt,
         true,
         offLines,
         {{QStringLiteral("Flycast/mslug.cfg"), overlayOff}}},
        {"dolphin_libretro.so",
         "GameCube",
         std::nullopt,
         true,
         offLines,
         {{QStringLiteral("dolphin-emu/mslug.cfg"), overlayOff},
          {QStringLiteral("dolphin-emu/dolphin-emu.opt"),
           {{QStringLiteral("dolphin_efb_scale"), QStringLiteral("3")},
            {QStringLiteral("dolphin_shader_compilation_mode"), QStringLiteral("2")}}}}},
        {"nestopia_libretro.so", "NES", overlayPath, true, onLines, {}},
        {"", "Neo Geo", overlayPath, true, onLines, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.core) + " / " + testCase.system);
        // Overrides keep settings they find, so a file left by the previous case would spoil the
        // next: the first case writes input_overlay into FinalBurn Neo/mslug.cfg, and the second
        // expects that key to be absent.
        QDir(RetroArchConfigurator::configDir()).removeRecursively();

        const auto written =
            build(QStringLiteral("/roms/NeoGeoAES/mslug.zip"), QString::fromUtf8(testCase.system),
                  QString::fromUtf8(testCase.core), testCase.overlay);
        // An empty optional never equals a path, so this stops the test before *written is
        // dereferenced.
        ASSERT_EQ(written, appendFile(QStringLiteral("mslug")));
        // The append file is not removed between cases, so this also shows that it is replaced as
        // a whole: the second case expects three lines where the first left five.
        EXPECT_EQ(readFile(*written), (testCase.lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        EXPECT_EQ(m_lookups, testCase.looksUpOverlay ? 1 : 0);

        const QMap<QString, QByteArray> files = snapshot(RetroArchConfigurator::configDir());
        // Both key lists come sorted from a QMap, so an extra file fails here just as a missing
        // one does; an empty map demands that nothing was written.
        EXPECT_EQ(files.keys(), testCase.configFiles.keys());
        for (auto it = testCase.configFiles.constBegin(); it != testCase.configFiles.constEnd(); ++it)
            EXPECT_EQ(settingsIn(files.value(it.key())), it.value()) << it.key().toStdString();
    }
}

TEST_F(AppendConfigTest, OverrideKeepsWhatThisLaunchDoesNotSet)
{
    const QString override = configFile(QStringLiteral("FinalBurn Neo/mslug.cfg"));
    // The last line has no line break. A setting added straight after it would share its line, and
    // settingsIn would then read a video_shader_enable value other than true.
    writeFile(override,
              "# tuned by hand\ninput_overlay = \"/roms/Overlay/old.cfg\"\ninput_overlay_enable = \"true\"\n"
              "video_shader_enable = \"true\"");
    ASSERT_TRUE(build(QStringLiteral("/roms/NeoGeoAES/mslug.zip"), QStringLiteral("Neo Geo"),
                      QStringLiteral("fbneo_libretro.so"), std::nullopt));

    const QByteArray bytes = readFile(override);
    EXPECT_TRUE(bytes.startsWith("# tuned by hand\n"));
    const Settings settings = settingsIn(bytes);
    EXPECT_EQ(settings.value(QStringLiteral("input_overlay")), QStringLiteral("/roms/Overlay/old.cfg"));
    EXPECT_EQ(settings.value(QStringLiteral("input_overlay_enable")), QStringLiteral("false"));
    EXPECT_EQ(settings.value(QStringLiteral("video_shader_enable")), QStringLiteral("true"));
}

TEST_F(AppendConfigTest, ACorePathWithAFinalSlashStillGetsItsOverride)
{
    // The text after the last slash is empty here, so the core's file name must be found without
    // relying on it.
    ASSERT_TRUE(buildAppendConfig(
        QStringLiteral("/roms/NeoGeoAES/mslug.zip"), QStringLiteral("Neo Geo"), QStringLiteral("Metal Slug"),
        QStringLiteral("/usr/lib/x86_64-linux-gnu/libretro/fbneo_libretro.so/"),
        [](const QString&, const QString&, const QString&) { return std::nullopt; }));
    EXPECT_TRUE(QFileInfo::exists(configFile(QStringLiteral("FinalBurn Neo/mslug.cfg"))));
}

TEST_F(AppendConfigTest, OverlayPathIsEscapedInTheAppendLine)
{
    LogRecorder log;
    // The path holds two quotes, a backslash and a line break. In the file the quotes and the
    // backslash each gain a backslash in front, while the line break is dropped, so x and y end up
    // side by side.
    const QString unusual = QStringLiteral("/roms/Overlay/Say \"Hi\"\\x\ny.cfg");
    const auto written = build(QStringLiteral("/roms/NeoGeoAES/mslug.zip"), QStringLiteral("Neo Geo"),
                               QStringLiteral("fbneo_libretro.so"), unusual);
    ASSERT_TRUE(written);
    const QStringList lines = QString::fromUtf8(readFile(*written)).split(QLatin1Char('\n'));
    // Two video lines, three overlay lines and the empty text after the final line break make 6; a
    // line break kept from the path would make it 7.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[3], QStringLiteral(R"(input_overlay = "/roms/Overlay/Say \"Hi\"\\xy.cfg")"));
    EXPECT_EQ(lines[5], QString());
    EXPECT_TRUE(log.contains(QStringLiteral("[Config]")));
}

TEST_F(AppendConfigTest, OnlyTheLastExtensionLeavesTheBaseName)
{
    // Cutting at the first period would leave "Super Game (USA)" and let other versions of the
    // game share its files.
    const auto written = build(QStringLiteral("/roms/SNES/Super Game (USA).v1.1.sfc"), QStringLiteral("SNES"),
                               QStringLiteral("snes9x_libretro.so"), std::nullopt);
    EXPECT_EQ(written, appendFile(QStringLiteral("Super Game (USA).v1.1")));
    EXPECT_TRUE(QFile::exists(configFile(QStringLiteral("Snes9x/Super Game (USA).v1.1.cfg"))));
}

TEST_F(AppendConfigTest, NothingIsWrittenWhereAnotherUserCouldHavePreparedIt)
{
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The link's target exists, so a build that followed the link could succeed and would leave
    // its file in elsewhere.
    ASSERT_TRUE(QFile::link(elsewhere, path(QStringLiteral("runtime/Zorvane"))));

    LogRecorder log;
    EXPECT_EQ(build(QStringLiteral("/roms/NeoGeoAES/mslug.zip"), QStringLiteral("Neo Geo"),
                    QStringLiteral("fbneo_libretro.so"), overlayPath),
              std::nullopt);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    ASSERT_FALSE(log.entries().isEmpty());
    EXPECT_EQ(log.entries().last().type, QtCriticalMsg);
    EXPECT_TRUE(
        log.entries().last().text.startsWith(QStringLiteral("⚠️ Could not write append config: ")));
    // The per-game override does not depend on the runtime folder.
    EXPECT_TRUE(QFile::exists(configFile(QStringLiteral("FinalBurn Neo/mslug.cfg"))));
}

TEST_F(AppendConfigTest, ARomPathWithoutAFileNameIsRefused)
{
    // The first path ends in a slash and has no file name; the second is only an extension, so its
    // base name is empty. Either would otherwise produce a file called just .append.cfg.
    for (const QString& rom : {QStringLiteral("/roms/NeoGeoAES/"), QStringLiteral("/roms/NeoGeoAES/.zip")}) {
        LogRecorder log;
        EXPECT_EQ(build(rom, QStringLiteral("Neo Geo"), QStringLiteral("fbneo_libretro.so"), std::nullopt),
                  std::nullopt)
            << rom.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [Overlay] Could not write game override at ")))
            << rom.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Could not write append config: ")))
            << rom.toStdString();
    }
    // isEmpty also holds for a folder that was never created, so it does not matter whether the
    // refusal comes before or after creating it.
    EXPECT_TRUE(QDir(path(QStringLiteral("runtime/Zorvane"))).isEmpty());
    // Not even the core's folder may appear, so the name has to be refused before a folder is made
    // for the override.
    EXPECT_FALSE(QFile::exists(RetroArchConfigurator::configDir() + QStringLiteral("/FinalBurn Neo")));
}
