/*
 * Checks that merging settings into RetroArch's files changes the requested keys and leaves other
 * lines as they were. The early tests pin the pieces: where folders lie, how a value is cleaned
 * and escaped, and how upsert() matches or appends a key. Later ones run writeBaseSettings() and
 * writeCoreOverride() on top of it and compare whole files. The functions under test return an
 * optional error, so ASSERT_FALSE on a call means it succeeded. Paths come from the fixture, and
 * the shared folder is steered through AppPrefs.
 */
#include "launching/RetroArchConfigurator.h"

#include "LaunchingTestEnvironment.h"
#include "platform/SharedSavesFolder.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

namespace {

using ConfigKeys = RetroArchConfigurator::ConfigKeys;

// Compared as a whole line, emoji included, so a reworded log message fails the escape test.
const QString cleanedWarning =
    QStringLiteral("⚠️ [Config] Valore con caratteri di controllo ripulito prima della scrittura");

// Spells out the default folders by hand, so that a wrong default in the configurator can't also
// slip into the expected values.
class RetroArchConfiguratorTest : public LaunchingTestEnvironment {
  protected:
    // Holds while the shared folder preference is unset or blank; tests that set the preference
    // use this path to show that the default was not used.
    QString sharedFolder() const { return path(QStringLiteral("data/Zorvane/Zorvane Saves")); }
    QString raFolder() const { return path(QStringLiteral("config/retroarch")); }
};

// Reads a file kept beside the tests. ZORVANE_TEST_AREA_DIR has to be a string literal, since it
// is joined to the next literal before compilation proper. A file that won't open gives an empty
// array, so callers must check for that before going on.
QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(ZORVANE_TEST_AREA_DIR "/fixtures/") + QLatin1String(name));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't be used
    // in a function that returns one.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

} // namespace

TEST_F(RetroArchConfiguratorTest, FoldersFollowXdgAndTheSharedFolderPreference)
{
    EXPECT_EQ(RetroArchConfigurator::retroarchBaseDir(), raFolder());
    EXPECT_EQ(RetroArchConfigurator::settingsFilePath(), raFolder() + QStringLiteral("/retroarch.cfg"));
    EXPECT_EQ(RetroArchConfigurator::configDir(), raFolder() + QStringLiteral("/config"));
    EXPECT_EQ(RetroArchConfigurator::shadersDir(), raFolder() + QStringLiteral("/shaders"));
    EXPECT_EQ(RetroArchConfigurator::sharedBaseDir(), sharedFolder());

    // Blanks around the path and the slash at its end both go: "  /mnt/nas/saves/  " becomes
    // "/mnt/nas/saves", so that "/BIOS" and the like can be appended without a double slash.
    AppPrefs::setValue(SharedSavesFolder::preferenceKey, QStringLiteral("  /mnt/nas/saves/  "));
    EXPECT_EQ(RetroArchConfigurator::sharedBaseDir(), QStringLiteral("/mnt/nas/saves"));
    // A preference of blanks alone counts as unset and does not turn into an empty base path.
    AppPrefs::setValue(SharedSavesFolder::preferenceKey, QStringLiteral("   "));
    EXPECT_EQ(RetroArchConfigurator::sharedBaseDir(), sharedFolder());
}

TEST_F(RetroArchConfiguratorTest, EscapeRemovesControlAndFormatCharactersThenEscapes)
{
    // The warns member says whether cleaning had to remove something; escaping a quote or a
    // backslash alone is no reason to warn.
    struct Case {
        QString input;
        QString expected;
        bool warns;
    };
    const std::vector<Case> cases{
        {QStringLiteral("true"), QStringLiteral("true"), false},
        {QStringLiteral("Pokémon 😀 ポケモン"), QStringLiteral("Pokémon 😀 ポケモン"), false},
        {QStringLiteral("say \"hi\""), QStringLiteral("say \\\"hi\\\""), false},
        {QStringLiteral("C:\\roms\\"), QStringLiteral("C:\\\\roms\\\\"), false},
        {QStringLiteral("a\"b\\c\td\ne\r"), QStringLiteral("a\\\"b\\\\cde"), true},
        {QStringLiteral("zero\u200Dwidth\u200Fmark\uFEFF"), QStringLiteral("zerowidthmark"), true},
        {QStringLiteral("c1\u0085control\u0000"), QStringLiteral("c1control"), true},
        {QString(QChar(0x1F)) + QStringLiteral("\\\""), QStringLiteral("\\\\\\\""), true},
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps one case's warning out of the next. The comparison
        // also demands a single line however many characters were removed, as in the row that
        // loses three.
        LogRecorder log{"com.zorvane.core"};
        EXPECT_EQ(RetroArchConfigurator::escapeConfigValue(c.input), c.expected) << c.input.toStdString();
        EXPECT_EQ(log.lines(QtWarningMsg), c.warns ? QStringList{cleanedWarning} : QStringList())
            << c.input.toStdString();
    }
    EXPECT_EQ(RetroArchConfigurator::settingLine(QStringLiteral("video_vsync"), QStringLiteral("true")),
              QStringLiteral("video_vsync = \"true\""));
}

TEST_F(RetroArchConfiguratorTest, UpsertMergesKeysAndKeepsEveryOtherLine)
{
    // An unset before means that the file does not exist, which differs from an empty file: the
    // first gives just the new lines, the second keeps its one empty line and puts the key after
    // it.
    struct Case {
        const char* name;
        std::optional<QByteArray> before;
        ConfigKeys keys;
        QByteArray after;
    };
    // Shared by the matching cases, so that they differ in the text of the file alone.
    const ConfigKeys vsync{{QStringLiteral("video_vsync"), QStringLiteral("true")}};
    const ConfigKeys b{{QStringLiteral("b"), QStringLiteral("2")}};
    // Expected results follow from treating the file as lines parted by line feeds. Text ending in
    // a line feed has an empty last line, so an appended key comes after a blank one: "a\n" plus b
    // gives "a\n\nb", with no line feed at the end. Appended keys come in key order, audio_enable
    // before video_vsync. An existing line matches with blanks and at most one # before the key,
    // and a blank or = after it; each matching line is rewritten, even when the key occurs twice.
    const std::vector<Case> cases{
        {"no file yet",
         std::nullopt,
         {{QStringLiteral("video_vsync"), QStringLiteral("true")},
          {QStringLiteral("audio_enable"), QStringLiteral("true")}},
         "audio_enable = \"true\"\nvideo_vsync = \"true\""},
        {"ends with a line feed", QByteArray("a = \"1\"\n"), b, "a = \"1\"\n\nb = \"2\""},
        {"empty file", QByteArray(""), b, "\nb = \"2\""},
        {"no keys", QByteArray("a = \"1\"\n# note\n"), {}, "a = \"1\"\n# note\n"},
        {"no keys and no file", std::nullopt, {}, ""},
        {"CRLF: replaced lines lose their carriage return",
         QByteArray("a = \"1\"\r\nvideo_vsync = \"false\"\r\nb = x\r\n"), vsync,
         "a = \"1\"\r\nvideo_vsync = \"true\"\nb = x\r\n"},
        {"commented and indented forms",
         QByteArray(
             "# video_vsync = false\n#video_vsync=false\n  video_vsync=false\n\tvideo_vsync = \"false\"\n"
             "\u00A0video_vsync = 0\n#\t video_vsync =1"),
         vsync,
         "video_vsync = \"true\"\nvideo_vsync = \"true\"\nvideo_vsync = \"true\"\nvideo_vsync = \"true\"\n"
         "video_vsync = \"true\"\nvideo_vsync = \"true\""},
        {"only one # is dropped", QByteArray("## video_vsync = false"), vsync,
         "## video_vsync = false\nvideo_vsync = \"true\""},
        {"a vertical tab is no blank", QByteArray("\vvideo_vsync = false"), vsync,
         "\vvideo_vsync = false\nvideo_vsync = \"true\""},
        {"key must be followed by a blank or =",
         QByteArray("video_vsyncx = \"1\"\nvideo_vsync\nvideo_vsync:1\nvideo_vsync_swap_interval = \"1\""),
         vsync,
         "video_vsyncx = \"1\"\nvideo_vsync\nvideo_vsync:1\nvideo_vsync_swap_interval = \"1\"\nvideo_vsync = "
         "\"true\""},
        {"a key that prefixes another",
         QByteArray("video_shader_enable = \"false\"\nvideo_shader = \"\"\nvideo_shader_dir = \"/s\""),
         {{QStringLiteral("video_shader"), QStringLiteral("/p/crt-geom.slangp")},
          {QStringLiteral("video_shader_enable"), QStringLiteral("true")}},
         "video_shader_enable = \"true\"\nvideo_shader = \"/p/crt-geom.slangp\"\nvideo_shader_dir = \"/s\""},
        {"the longer key alone",
         QByteArray("video_shader_enable = \"false\""),
         {{QStringLiteral("video_shader"), QStringLiteral("x")}},
         "video_shader_enable = \"false\"\nvideo_shader = \"x\""},
        {"a key on two lines", QByteArray("# video_vsync = \"false\"\nvideo_vsync = \"false\"\n"), vsync,
         "video_vsync = \"true\"\nvideo_vsync = \"true\"\n"},
        {"values are encoded",
         std::nullopt,
         {{QStringLiteral("path"), QStringLiteral("a\"b\\c")}},
         "path = \"a\\\"b\\\\c\""},
        {"UTF-8 text and a byte order mark stay", QByteArray("\xEF\xBB\xBFtitle = \"Pokémon\"\n"), b,
         "\xEF\xBB\xBFtitle = \"Pokémon\"\n\nb = \"2\""},
    };
    // Each case runs through the same four checks: no error, the exact bytes, a second merge, and
    // the folder's contents.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes part of the path, so names must be unique; with a repeated one, a
        // case that wants no file would find the earlier one. The folders do not exist yet when
        // before is unset, which makes upsert() create them.
        const QString file = path(QStringLiteral("cases/%1/sub/retroarch.cfg").arg(QLatin1String(c.name)));
        if (c.before)
            writeFile(file, *c.before);
        EXPECT_FALSE(RetroArchConfigurator::upsert(c.keys, file));
        // Holds even for no keys and no file, where an empty file is created.
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(readFile(file), c.after);
        // A second merge of the same keys changes nothing.
        EXPECT_FALSE(RetroArchConfigurator::upsert(c.keys, file));
        // Guards against growth: a key appended by the first merge must be recognised by the
        // second, or each start of a game would add another blank line and another copy.
        EXPECT_EQ(readFile(file), c.after);
        // Hidden files are listed too, so a temporary or backup file left behind by the write
        // would show up here.
        EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("retroarch.cfg")});
    }
}

// The byte \xe9 is é in Latin-1 but is malformed as UTF-8 when a quote follows. Decoding and
// writing the text back would swap it for a replacement character, so the merge has to give up
// before it writes, although the key it wants to change is on a readable line.
TEST_F(RetroArchConfiguratorTest, UpsertRefusesAFileThatIsNotUtf8AndKeepsItsBytes)
{
    const QString file = path(QStringLiteral("cfg/Snes9x.opt"));
    const QByteArray latin1("snes9x_region = \"Pal\xe9\"\r\nsnes9x_aspect = \"auto\"\n");
    writeFile(file, latin1);
    const auto error =
        RetroArchConfigurator::upsert({{QStringLiteral("snes9x_aspect"), QStringLiteral("4:3")}}, file);
    // Fatal, because the next lines dereference the optional.
    ASSERT_TRUE(error);
    // The message names the file without its folder.
    EXPECT_EQ(error->message, QStringLiteral("Could not read Snes9x.opt; leaving it unchanged."));
    EXPECT_EQ(error->description(), error->message);
    EXPECT_EQ(readFile(file), latin1);
    EXPECT_EQ(QDir(path(QStringLiteral("cfg"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Snes9x.opt")});
}

TEST_F(RetroArchConfiguratorTest, UpsertWritesThroughASymlinkedSettingsFile)
{
    // Settings kept in a dotfiles folder and linked into place stay linked.
    const QString real = path(QStringLiteral("dotfiles/retroarch.cfg"));
    // This is the path handed to upsert(); the file it leads to lies in another folder.
    const QString link = path(QStringLiteral("config/retroarch/retroarch.cfg"));
    writeFile(real, "video_vsync = \"false\"\n");
    // QFile::link() does not create missing folders, so the link's parent has to be there first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_FALSE(
        RetroArchConfigurator::upsert({{QStringLiteral("video_vsync"), QStringLiteral("true")}}, link));
    // Replacing the file by renaming a new one onto the link's path would leave a plain file here,
    // and the dotfiles copy would go stale. Reading through the link could not tell the
    // difference, hence this check and the read of the real file below.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), "video_vsync = \"true\"\n");
}

TEST_F(RetroArchConfiguratorTest, UpsertReportsFolderAndReadFailures)
{
    // A plain file where the parent folder belongs makes creating that folder fail, whatever
    // rights the test runs with.
    writeFile(path(QStringLiteral("blocker")), "a file where a folder should be");
    const auto folderError = RetroArchConfigurator::upsert({{QStringLiteral("a"), QStringLiteral("1")}},
                                                           path(QStringLiteral("blocker/x.cfg")));
    ASSERT_TRUE(folderError);
    // Compares the start alone, which leaves open what follows the folder's path in the message.
    EXPECT_TRUE(folderError->message.startsWith(QStringLiteral("Could not create the folder ") +
                                                path(QStringLiteral("blocker"))))
        << folderError->message.toStdString();

    // Something exists at the path but can't be read as a file. It must be reported, not taken for
    // a missing file that may be created.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("dir.cfg"))));
    const auto readError = RetroArchConfigurator::upsert({{QStringLiteral("a"), QStringLiteral("1")}},
                                                         path(QStringLiteral("dir.cfg")));
    ASSERT_TRUE(readError);
    EXPECT_EQ(readError->message, QStringLiteral("Could not read dir.cfg; leaving it unchanged."));
}

TEST_F(RetroArchConfiguratorTest, BaseSettingsMergeIntoRetroArchsOwnFileWithoutTouchingOtherLines)
{
    const QByteArray original = fixture("retroarch-1.14.cfg");
    // fixture() returns an empty array when it can't read, and comparing against that would say
    // nothing about the merge.
    ASSERT_FALSE(original.isEmpty());
    writeFile(RetroArchConfigurator::settingsFilePath(), original);

    ASSERT_FALSE(RetroArchConfigurator::writeBaseSettings());

    const QString shared = sharedFolder();
    // Whole lines as they should read afterwards. The three folder settings follow the shared
    // folder; a QMap keeps its keys sorted, which the comparison with the seen keys relies on.
    const QMap<QString, QString> expected{
        {QStringLiteral("video_font_enable"), QStringLiteral("video_font_enable = \"false\"")},
        {QStringLiteral("audio_enable"), QStringLiteral("audio_enable = \"true\"")},
        {QStringLiteral("config_save_on_exit"), QStringLiteral("config_save_on_exit = \"true\"")},
        {QStringLiteral("video_vsync"), QStringLiteral("video_vsync = \"true\"")},
        {QStringLiteral("user_language"), QStringLiteral("user_language = \"5\"")},
        {QStringLiteral("system_directory"),
         QStringLiteral("system_directory = \"") + shared + QStringLiteral("/BIOS\"")},
        {QStringLiteral("pause_nonactive"), QStringLiteral("pause_nonactive = \"false\"")},
        {QStringLiteral("savefile_directory"),
         QStringLiteral("savefile_directory = \"") + shared + QStringLiteral("/saves\"")},
        {QStringLiteral("savestate_directory"),
         QStringLiteral("savestate_directory = \"") + shared + QStringLiteral("/states\"")},
    };
    // Splitting keeps empty lines, so line i before the merge can be compared with line i after
    // it.
    const QStringList before = QString::fromUtf8(original).split(u'\n');
    const QStringList after =
        QString::fromUtf8(readFile(RetroArchConfigurator::settingsFilePath())).split(u'\n');
    // Fatal, because the loop indexes both lists with the same number.
    ASSERT_EQ(after.size(), before.size()); // every key already had its line: nothing appended
    QStringList seen;
    for (qsizetype i = 0; i < before.size(); ++i) {
        // Takes the text before the first " = ". A line without that separator yields the whole
        // line, which is not an expected key, so it must come through unchanged.
        const QString key = before[i].section(QStringLiteral(" = "), 0, 0);
        if (expected.contains(key)) {
            EXPECT_EQ(after[i], expected[key]);
            seen.append(key);
        } else {
            EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
        }
    }
    // The file has its own order, so the found keys are sorted to match keys(). Equality then
    // proves that each expected key stood on exactly one line; a missing or doubled key fails.
    seen.sort();
    EXPECT_EQ(seen, expected.keys());
    // RetroArch is pointed at these three folders, so writing the settings has to create them as
    // well.
    EXPECT_TRUE(QFileInfo(shared + QStringLiteral("/BIOS")).isDir());
    EXPECT_TRUE(QFileInfo(shared + QStringLiteral("/saves")).isDir());
    EXPECT_TRUE(QFileInfo(shared + QStringLiteral("/states")).isDir());
}

// Starts without any RetroArch files, so the core files hold nothing but the imposed keys; then
// runs again over unchanged files and over edited ones.
TEST_F(RetroArchConfiguratorTest, BaseSettingsWriteTheCoreFilesAndAreStableOnceWritten)
{
    ASSERT_FALSE(RetroArchConfigurator::writeBaseSettings());

    // Paths are relative to RetroArch's folder. Values have no line feed at the end because the
    // files are built from nothing, and where there are two keys they stand in key order.
    const QMap<QString, QByteArray> expected{
        {QStringLiteral("config/Mupen64Plus-Next/Mupen64Plus-Next.opt"),
         "mupen64plus-rdp-plugin = \"parallel\""},
        {QStringLiteral("config/PUAE/PUAE.opt"),
         "puae_video_aspect = \"PAL\"\npuae_video_standard = \"PAL auto\""},
        {QStringLiteral("config/PUAE/PUAE.cfg"), "aspect_ratio_index = \"22\""},
        {QStringLiteral("config/PUAE 2021/PUAE 2021.opt"),
         "puae_video_aspect = \"PAL\"\npuae_video_standard = \"PAL auto\""},
        {QStringLiteral("config/PUAE 2021/PUAE 2021.cfg"), "aspect_ratio_index = \"22\""},
        {QStringLiteral("config/Snes9x/Snes9x.opt"), "snes9x_aspect = \"4:3\""},
        {QStringLiteral("config/Snes9x/Snes9x.cfg"), "aspect_ratio_index = \"22\""},
        {QStringLiteral("config/Genesis Plus GX/Genesis Plus GX.opt"),
         "genesis_plus_gx_aspect_ratio = \"4:3\""},
        {QStringLiteral("config/Genesis Plus GX/Genesis Plus GX.cfg"), "aspect_ratio_index = \"22\""},
        {QStringLiteral("config/Flycast/Flycast.cfg"),
         "aspect_ratio_index = \"22\"\nvideo_shader_enable = \"false\""},
        {QStringLiteral("config/Flycast/Flycast.opt"),
         "reicast_widescreen_cheats = \"enabled\"\nreicast_widescreen_hack = \"disabled\""},
        {QStringLiteral("config/Beetle PCE/Beetle PCE.cfg"), "aspect_ratio_index = \"22\""},
        {QStringLiteral("config/Beetle Saturn/Beetle Saturn.cfg"), "aspect_ratio_index = \"22\""},
    };
    // Kept for the rest of the test as the reference for both later runs.
    const auto files = snapshot(raFolder());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(files.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("retroarch.cfg")));

    // Compares the full set of files as well as their bytes, so a second run may neither change a
    // file nor add one.
    ASSERT_FALSE(RetroArchConfigurator::writeBaseSettings());
    EXPECT_EQ(snapshot(raFolder()), files);

    // Changes made in RetroArch in between: only the imposed keys are set back.
    const QString settings = RetroArchConfigurator::settingsFilePath();
    // Two kinds of edit in one file: an imposed key is changed and a key of the user's own is
    // appended. The first must be set back and the second must stay.
    QByteArray edited = readFile(settings);
    edited.replace("video_vsync = \"true\"", "video_vsync = \"false\"");
    edited.append("\nmenu_driver = \"xmb\"");
    writeFile(settings, edited);
    // Same mix in a core's options: 8:7 has to return to 4:3, while the overclock line is kept.
    writeFile(raFolder() + QStringLiteral("/config/Snes9x/Snes9x.opt"),
              "snes9x_aspect = \"8:7\"\nsnes9x_overclock_superfx = \"100%\"");
    ASSERT_FALSE(RetroArchConfigurator::writeBaseSettings());
    auto now = snapshot(raFolder());
    EXPECT_EQ(now.value(QStringLiteral("config/Snes9x/Snes9x.opt")),
              "snes9x_aspect = \"4:3\"\nsnes9x_overclock_superfx = \"100%\"");
    // The first run's text plus the appended line: the changed key was corrected on its own line
    // and not added a second time.
    EXPECT_EQ(now.value(QStringLiteral("retroarch.cfg")),
              files.value(QStringLiteral("retroarch.cfg")) + "\nmenu_driver = \"xmb\"");
}

TEST_F(RetroArchConfiguratorTest, DefaultRemapsAreCopiedOnceAndNeverReplaced)
{
    // The defaults are compiled in as Qt resources at the root. The test takes whatever is there,
    // so adding a remap needs no change here.
    const QStringList remaps = QDir(QStringLiteral(":/")).entryList({QStringLiteral("*.rmp")}, QDir::Files);
    ASSERT_FALSE(remaps.isEmpty());
    // Folder and file carry the same name, remaps/NAME/NAME.rmp. completeBaseName() cuts off the
    // last suffix alone, so a name with a dot in it survives.
    const QString first = QFileInfo(remaps.first()).completeBaseName();
    const QString userRemap = RetroArchConfigurator::configDir() + QStringLiteral("/remaps/") + first + u'/' +
                              first + QStringLiteral(".rmp");
    // Put in place before the first run, to stand for a remap the user has changed.
    writeFile(userRemap, "input_player1_btn_b = \"8\"\n");

    LogRecorder log{"com.zorvane.core"};
    ASSERT_FALSE(RetroArchConfigurator::writeBaseSettings());
    EXPECT_EQ(readFile(userRemap), "input_player1_btn_b = \"8\"\n");
    QStringList installed;
    // Skips the first remap, whose target exists already and must be neither overwritten nor
    // logged.
    for (const QString& remap : remaps.mid(1)) {
        const QString name = QFileInfo(remap).completeBaseName();
        const QString target = RetroArchConfigurator::configDir() + QStringLiteral("/remaps/") + name + u'/' +
                               name + QStringLiteral(".rmp");
        EXPECT_EQ(readFile(target), readFile(QStringLiteral(":/") + remap));
        // Resource files are read-only and QFile::copy() carries permissions over, so a bare copy
        // would leave a remap that can't be edited.
        EXPECT_TRUE(QFileInfo(target).isWritable());
        installed.append(QStringLiteral("✅ [RA Config] Installed default remap for ") + name);
    }
    // The log lists the installed remaps in the order of the resource listing, with no line for
    // the one that was skipped.
    EXPECT_EQ(log.lines(QtInfoMsg), installed);

    // Existence alone decides: once the user's file is gone the default comes back, and no other
    // remap is touched or logged.
    QFile::remove(userRemap);
    log.clear();
    ASSERT_FALSE(RetroArchConfigurator::writeBaseSettings());
    EXPECT_EQ(readFile(userRemap), readFile(QStringLiteral(":/") + remaps.first()));
    EXPECT_EQ(log.lines(QtInfoMsg),
              QStringList{QStringLiteral("✅ [RA Config] Installed default remap for ") + first});
}

TEST_F(RetroArchConfiguratorTest, AnAbsentConfiguredSharedFolderIsNeverCreated)
{
    // The first path stands for a network share that is not mounted. Creating it would put saves
    // in the empty mount point, hidden again as soon as the share appears. The second is relative
    // and would depend on the working directory.
    for (const QString& configured :
         {path(QStringLiteral("mnt/nas/Zorvane Saves")), QStringLiteral("relative/saves")}) {
        SCOPED_TRACE(configured.toStdString());
        AppPrefs::setValue(SharedSavesFolder::preferenceKey, configured);
        const auto error = RetroArchConfigurator::writeBaseSettings();
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message.contains(configured)) << error->message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(configured));
        // Checks the topmost folder, so a path created halfway is caught too.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("mnt"))));
        // The check on the shared folder comes before any RetroArch file is written, so a refusal
        // leaves nothing behind.
        EXPECT_FALSE(QFileInfo::exists(raFolder()));
    }

    // Once the share is there, it is used as it is.
    const QString mounted = path(QStringLiteral("mnt/nas/Zorvane Saves"));
    ASSERT_TRUE(QDir().mkpath(mounted));
    AppPrefs::setValue(SharedSavesFolder::preferenceKey, mounted);
    ASSERT_FALSE(RetroArchConfigurator::writeBaseSettings());
    // Inside a share that exists, the subfolders are created.
    EXPECT_TRUE(QFileInfo(mounted + QStringLiteral("/BIOS")).isDir());
    EXPECT_TRUE(readFile(RetroArchConfigurator::settingsFilePath())
                    .contains(("savefile_directory = \"" + mounted + "/saves\"").toUtf8()));
    // The default folder must not appear beside the configured one, or saves could end up in two
    // places.
    EXPECT_FALSE(QFileInfo::exists(sharedFolder()));
}

TEST_F(RetroArchConfiguratorTest, BaseSettingsStopAtAFileThatCannotBeRead)
{
    const QString options = RetroArchConfigurator::configDir() + QStringLiteral("/Snes9x/Snes9x.opt");
    // The same malformed byte as in the upsert test, now in a file that sits in the middle of the
    // run.
    writeFile(options, "snes9x_region = \"Pal\xe9\"");
    const auto error = RetroArchConfigurator::writeBaseSettings();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, QStringLiteral("Could not read Snes9x.opt; leaving it unchanged."));
    EXPECT_EQ(readFile(options), "snes9x_region = \"Pal\xe9\"");
    // A failure stops the run but undoes nothing: files written before Snes9x.opt stay, and those
    // that follow in order are missing.
    const auto files = snapshot(raFolder());
    EXPECT_TRUE(files.contains(QStringLiteral("config/PUAE 2021/PUAE 2021.cfg"))); // written before
    EXPECT_FALSE(files.contains(QStringLiteral("config/Snes9x/Snes9x.cfg")));      // never reached
    EXPECT_FALSE(files.contains(QStringLiteral("config/Flycast/Flycast.cfg")));
}

TEST_F(RetroArchConfiguratorTest, CoreOverridesNeedOneFolderName)
{
    const ConfigKeys keys{{QStringLiteral("video_shader_enable"), QStringLiteral("true")}};
    // The name becomes a folder below the config folder. An empty name or a dot would mean that
    // folder itself, ".." and "../x" would lead out of it, and "a/b" would be two levels.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
                                QStringLiteral("a/b")}) {
        const auto error = RetroArchConfigurator::writeCoreOverride(name, keys);
        ASSERT_TRUE(error) << name.toStdString();
        EXPECT_EQ(error->message, QStringLiteral("Invalid core folder name: ") + name);
    }
    // Names are checked before any folder is created.
    EXPECT_FALSE(QFileInfo::exists(raFolder()));

    // Blanks are allowed, and the name is used for both the folder and the .cfg file.
    ASSERT_FALSE(RetroArchConfigurator::writeCoreOverride(QStringLiteral("FinalBurn Neo"), keys));
    EXPECT_EQ(
        readFile(RetroArchConfigurator::configDir() + QStringLiteral("/FinalBurn Neo/FinalBurn Neo.cfg")),
        "video_shader_enable = \"true\"");
}
