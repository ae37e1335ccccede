/*
 * Runs the overlay configuration generator on a scratch library and compares the complete folder
 * contents before and after. A pass writes a .cfg for images that lack one, renames images whose
 * names contain blanks, repairs its own untouched files, and mirrors Neo Geo overlays to their Neo
 * Geo CD names. Tests reach it through an Environment whose functions can be replaced one by one
 * to make a single file operation fail. The pass returns the number of configurations written, and
 * an unchanged folder must give 0 on the next pass. Small tests without the fixture cover the text
 * helpers.
 */
#include "launching/OverlayCfgGenerator.h"

#include "core/AppPrefs.h"
#include "support/LogRecorder.h"
#include "support/QStringPrinter.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace OverlayCfgGenerator;

namespace {

// Spelled out byte for byte, independently of the generator. The other expectations call the
// generator's own template function, so this constant is what pins the actual text.
const QByteArray crashTemplate = "overlays = 1\n"
                                 "\n"
                                 "overlay0_overlay = Crash.png\n"
                                 "\n"
                                 "overlay0_full_screen = true\n"
                                 "\n"
                                 "overlay0_descs = 0\n";

QByteArray templateFor(const QString& image)
{
    return configTemplate(image).toUtf8();
}

// Neo Geo aliases used by the mirroring tests: one title with the not-yet-filled marker among real
// names, one with the marker only, and one set without Neo Geo CD names.
const QByteArray testAliases = R"json({
  "aes_set_to_title": {"mslug": "Metal Slug", "kof98": "The King of Fighters '98", "ghost": "Ghost Game"},
  "neogeo_cd_placeholders": {
    "Metal Slug": ["Metal Slug (Japan)", "INSERIRE NOME ROM NEOGEOCD", "Metal Slug (USA)"],
    "The King of Fighters '98": ["inserire nome rom neogeocd"]
  }
})json";

// Holds a scratch library with its own settings file and alias table. The environment starts with
// the real file operations, and a test overrides only the one it wants to fail.
class OverlayCfgGeneratorTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Has to come before anything reads a setting, so that the tests do not touch the user's
        // own settings. TearDown ends the redirection.
        AppPrefs::useSettingsFile(m_dir.filePath(QStringLiteral("Zorvane.conf")));
        // Gives the root directly, so most tests need no stored ROM root; only the asynchronous
        // test sets one.
        environment.libraryRoot = [this] { return std::optional<QString>(root()); };
        environment.findSystemFolders = defaultEnvironment().findSystemFolders;
        environment.files = defaultFileOperations();
        environment.neoGeoAliasesPath = m_dir.filePath(QStringLiteral("NeoGeoAliases.json"));
        write(environment.neoGeoAliasesPath, testAliases);
    }
    void TearDown() override { AppPrefs::useSettingsFile({}); }

    QString root() const { return m_dir.filePath(QStringLiteral("roms")); }
    // Without an argument this is the overlay folder itself.
    QString overlay(const QString& relative = QString()) const
    {
        return root() + QStringLiteral("/Overlay") +
               (relative.isEmpty() ? QString() : QLatin1Char('/') + relative);
    }

    // The content need not be a real image: the generator goes by the file name, and the bytes
    // only serve to recognise a file after it was moved or copied.
    static void write(const QString& path, const QByteArray& bytes = QByteArray("image"))
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }
    void image(const QString& relative) const { write(overlay(relative)); }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        // A marker text instead of empty bytes, so that a missing file cannot pass for an empty
        // one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Every file below the overlay folder (hidden ones too) with its bytes.
    QMap<QString, QByteArray> tree() const
    {
        QMap<QString, QByteArray> files;
        // Hidden files are included so that a temporary file left behind would show up in a
        // comparison.
        QDirIterator it(overlay(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            files.insert(QDir(overlay()).relativeFilePath(file), read(file));
        }
        return files;
    }

    int pass() const { return generateMissingConfigs(environment); }

    // Keeps only the scanner's category, so messages from elsewhere in the process do not disturb
    // the exact lists.
    static QStringList messages(const LogRecorder& log, QtMsgType type)
    {
        QStringList texts;
        for (const LogRecorder::Entry& entry : log.entries()) {
            if (entry.type == type && entry.category == QLatin1String("com.zorvane.scanner"))
                texts.append(entry.text);
        }
        return texts;
    }

    QTemporaryDir m_dir;
    Environment environment;
};

} // namespace

TEST(OverlayCfgTemplate, SevenLinesEachEndedByALineFeed)
{
    EXPECT_EQ(templateFor(QStringLiteral("Crash.png")), crashTemplate);
}

TEST(OverlayCfgTemplate, ControlFormatAndLineBreakCharactersAreRemovedFromTheName)
{
    // The characters are removed, not replaced by blanks: "Tab\tand" becomes "Taband". A line
    // break left in the name would split the line and add one of the name's own making to the
    // configuration.
    const struct {
        const char16_t* name;
        const char16_t* written;
    } cases[] = {
        {u"Tab\tand\nNewline.png", u"TabandNewline.png"},
        {u"Cr\rVt\vFf\f.png", u"CrVtFf.png"},
        {u"Next\u0085Line\u2028Para\u2029.png", u"NextLinePara.png"},
        {u"Zero\u200bWidth\u200eMark\ufeff.png", u"ZeroWidthMark.png"},
        {u"Bell\u0007Del\u007f.png", u"BellDel.png"},
        // Visible characters stay, blanks of other kinds and characters outside the basic plane included.
        {u"Caf\u00e9 \u00a0\u30b2\u30fc\u30e0 \U0001F3AE.png",
         u"Caf\u00e9 \u00a0\u30b2\u30fc\u30e0 \U0001F3AE.png"},
    };
    for (const auto& c : cases) {
        const QString expected = QStringLiteral("overlay0_overlay = ") + QString::fromUtf16(c.written);
        // Counting from 0, part 2 is the third line, after "overlays = 1" and a blank line.
        EXPECT_EQ(configTemplate(QString::fromUtf16(c.name)).split(QLatin1Char('\n')).at(2), expected);
        // The count stays at 7 whatever the name contains, so no line break got through.
        EXPECT_EQ(configTemplate(QString::fromUtf16(c.name)).count(QLatin1Char('\n')), 7);
    }
}

TEST(OverlayCfgReference, FirstOverlayLineTrimmedOfBlanksAndTabs)
{
    // The value starts after the first equals sign, so "a=b=c.png" stays whole, and quotes belong
    // to it. An empty value is still a reference, unlike a text without the line. The first line
    // beginning with the key decides: if it has no equals sign the search ends there, even if a
    // proper line follows.
    const struct {
        const char16_t* text;
        std::optional<QString> reference;
    } cases[] = {
        {u"overlays = 1\n\noverlay0_overlay = Crash.png\n", QStringLiteral("Crash.png")},
        {u"\t overlay0_overlay\t=\tMy Game.png \t\n", QStringLiteral("My Game.png")},
        {u"\u00a0overlay0_overlay = x.png\u3000\n", QStringLiteral("x.png")},
        {u"overlay0_overlay = \"Quoted Name.png\"\n", QStringLiteral("\"Quoted Name.png\"")},
        {u"overlay0_overlay = a=b=c.png\n", QStringLiteral("a=b=c.png")},
        {u"overlay0_overlay = first.png\noverlay0_overlay = second.png\n", QStringLiteral("first.png")},
        {u"overlay0_overlay =\n", QString()},
        {u"# overlay0_overlay = commented.png\n", std::nullopt},
        {u"overlay0_overlay without equals\noverlay0_overlay = later.png\n", std::nullopt},
        {u"overlays = 1\n", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(referencedImageName(QString::fromUtf16(c.text)), c.reference)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(OverlayCfgJoinedName, BlanksUnderscoresAndHyphensGoExtensionStays)
{
    // Only the part before the last dot is joined, so "Dr. Mario 64.jpeg" keeps its first dot and
    // its extension. If nothing would remain before the extension, as with " - _.png", the name is
    // returned unchanged.
    const struct {
        const char* name;
        const char* joined;
    } cases[] = {
        {"Metal Slug 2.png", "MetalSlug2.png"},
        {"My_Game - Title.bmp", "MyGameTitle.bmp"},
        {"Crash.png", "Crash.png"},
        {"Final-Fight_CD.JPG", "FinalFightCD.JPG"},
        {"Dr. Mario 64.jpeg", "Dr.Mario64.jpeg"},
        {"No Extension", "NoExtension"},
        {" - _.png", " - _.png"},
        {"Keep My_Name", "KeepMyName"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinedName(QString::fromUtf8(c.name)), QString::fromUtf8(c.joined)) << c.name;
}

TEST_F(OverlayCfgGeneratorTest, MissingCfgIsWrittenAndASecondPassWritesNothing)
{
    image(QStringLiteral("PSX/Crash.png"));
    LogRecorder log;

    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(read(overlay(QStringLiteral("PSX/Crash.cfg"))), crashTemplate);
    // The whole list is compared: one line for the file and one summary for the pass.
    EXPECT_EQ(
        messages(log, QtInfoMsg),
        QStringList({QStringLiteral("🎨 [Overlay] Generated Crash.cfg"),
                     QStringLiteral("🎨 [Overlay] Missing-cfg scan complete: 1 file(s) created/repaired")}));
    EXPECT_TRUE(messages(log, QtWarningMsg).isEmpty());

    const auto before = tree();
    LogRecorder second;
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(tree(), before);
    // A pass that changes nothing writes no summary either, so a repeated scan leaves the log
    // quiet.
    EXPECT_TRUE(second.entries().isEmpty());
}

TEST_F(OverlayCfgGeneratorTest, OnlyImagesDirectlyInATargetFolderWithoutAConfigurationAreConfigured)
{
    // Quoted by hand, so it differs from the generator's own text and must not be repaired.
    const QByteArray handMade = "overlays = 1\noverlay0_overlay = \"Crash.png\"\n";
    image(QStringLiteral("SNES/SHOT.PNG"));
    image(QStringLiteral("SNES/Photo.JpEg"));
    image(QStringLiteral("SNES/notes.txt"));
    image(QStringLiteral("SNES/.hidden.png"));
    // Lies one level below the target folder, and the scan does not descend.
    image(QStringLiteral("SNES/Nested/Inner.png"));
    image(QStringLiteral("SNES/Crash.png"));
    write(overlay(QStringLiteral("SNES/crash.cfg")), handMade); // a configuration in another letter case
    image(QStringLiteral("SNES/Has Space.png"));
    // The configuration matches the image with the blank in its name, so the image counts as
    // configured and is not renamed.
    write(overlay(QStringLiteral("SNES/Has Space.cfg")), "mine");
    // A folder whose name ends like an image.
    ASSERT_TRUE(QDir().mkpath(overlay(QStringLiteral("SNES/Folder.png"))));
    const auto before = tree();

    // Only SHOT.PNG and Photo.JpEg remain: their extensions count in any letter case, and no
    // configuration matches them.
    EXPECT_EQ(pass(), 2);

    // Starting from the earlier contents also proves that nothing else was renamed, rewritten or
    // removed.
    auto expected = before;
    expected.insert(QStringLiteral("SNES/SHOT.cfg"), templateFor(QStringLiteral("SHOT.PNG")));
    expected.insert(QStringLiteral("SNES/Photo.cfg"), templateFor(QStringLiteral("Photo.JpEg")));
    EXPECT_EQ(tree(), expected);
}

TEST_F(OverlayCfgGeneratorTest, TargetFoldersAreFoundIgnoringCaseAndByAliasTheSubFolderOnlyAsWritten)
{
    // The name of a target folder is matched in any letter case or through an alias. Some systems
    // are scanned in a subfolder, which has to be spelled exactly.
    const struct {
        const char* folder;
        bool processed;
    } cases[] = {
        {"psx", true},
        {"Sega Megadrive", true}, // a folder alias of Megadrive
        {"naomi2", true},
        {"Sega 32X", true},
        {"PC-Engine/_Originali", true},
        {"PC-EngineCD/_Originali", false},
        {"Dreamcast", false},  // not a target
        {"SNK NeoGeo", false}, // only mirrored
        {"NeoGeoAES", false},
    };
    for (const auto& c : cases)
        image(QString::fromUtf8(c.folder) + QStringLiteral("/Game.png"));
    // "PC-Engine/_originali" exists only in this letter case below a second PC-Engine folder.
    image(QStringLiteral("pc-engine/_originali/Game.png"));

    pass();

    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(overlay(QString::fromUtf8(c.folder) + QStringLiteral("/Game.cfg"))),
                  c.processed)
            << c.folder;
    // This needs a file system that tells letter cases apart; otherwise "pc-engine" and
    // "PC-Engine" would be one folder and the image would be found.
    EXPECT_FALSE(QFileInfo::exists(overlay(QStringLiteral("pc-engine/_originali/Game.cfg"))));
}

TEST_F(OverlayCfgGeneratorTest, ImageWithBlanksIsRenamedToItsJoinedNameAndConfigured)
{
    image(QStringLiteral("Megadrive/Metal Slug 2.png"));
    LogRecorder log;

    EXPECT_EQ(pass(), 1);

    EXPECT_FALSE(QFileInfo::exists(overlay(QStringLiteral("Megadrive/Metal Slug 2.png"))));
    // The same bytes under the new name show that the image was moved and not written anew.
    EXPECT_EQ(read(overlay(QStringLiteral("Megadrive/MetalSlug2.png"))), QByteArray("image"));
    EXPECT_EQ(read(overlay(QStringLiteral("Megadrive/MetalSlug2.cfg"))),
              templateFor(QStringLiteral("MetalSlug2.png")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("🎨 [Overlay] Renamed Metal Slug 2.png -> MetalSlug2.png (RetroArch is "
                                    "unreliable with spaces in an overlay's own image reference)")));
    // The joined name holds no more blanks and has its configuration, so there is nothing left to
    // do.
    EXPECT_EQ(pass(), 0);
}

TEST_F(OverlayCfgGeneratorTest, ImageWhoseJoinedNameIsTakenIsSkippedWithAWarning)
{
    // The second name differs only in letter case and still counts as taken.
    for (const char* taken : {"MetalSlug2.png", "metalslug2.PNG"}) {
        SCOPED_TRACE(taken);
        // Clears what the previous round left, since both rounds use the same folder.
        QDir(overlay()).removeRecursively();
        image(QStringLiteral("PSX/Metal Slug 2.png"));
        write(overlay(QStringLiteral("PSX/") + QString::fromUtf8(taken)), "other");
        // Gives the image that already holds the joined name a configuration, so that it adds
        // nothing to the count and only the skipped image is tested.
        write(overlay(QStringLiteral("PSX/MetalSlug2.cfg")), "configured already");
        const auto before = tree();
        LogRecorder log;

        EXPECT_EQ(pass(), 0);

        EXPECT_EQ(tree(), before);
        EXPECT_EQ(messages(log, QtWarningMsg),
                  QStringList(QStringLiteral("⚠️ 🎨 [Overlay] Skipped Metal Slug 2.png: joined name "
                                             "collides with an existing file")));
    }
}

TEST_F(OverlayCfgGeneratorTest, FailedRenameLogsOnlyTheRenameWarning)
{
    image(QStringLiteral("PSX/Metal Slug 2.png"));
    // A file operation reports failure by returning a text and success by returning nothing.
    environment.files.move = [](const QString&, const QString&) {
        return std::optional<QString>(QStringLiteral("denied"));
    };
    const auto before = tree();
    LogRecorder log;

    EXPECT_EQ(pass(), 0);

    // After a failed rename no configuration is written for either name, so the image is still
    // there for a later pass to handle.
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(messages(log, QtWarningMsg),
              QStringList(QStringLiteral("⚠️ 🎨 [Overlay] Failed to rename ") +
                          overlay(QStringLiteral("PSX/Metal Slug 2.png")) + QStringLiteral(": denied")));
    EXPECT_TRUE(messages(log, QtInfoMsg).isEmpty());
}

TEST_F(OverlayCfgGeneratorTest, FailedWriteIsLoggedAndTheNextPassWritesTheFile)
{
    image(QStringLiteral("Saturn/Nights.png"));
    image(QStringLiteral("SNES/Mario.png"));
    // Copied first, because the replacement below still calls the real function for the other
    // files.
    const auto realWrite = environment.files.writeAtomically;
    environment.files.writeAtomically = [realWrite](const QString& path,
                                                    const QByteArray& bytes) -> std::optional<QString> {
        // Only this one file fails, which shows that an error does not stop the rest of the pass.
        if (path.endsWith(QLatin1String("Nights.cfg")))
            return QStringLiteral("disk full");
        return realWrite(path, bytes);
    };
    LogRecorder log;

    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(messages(log, QtWarningMsg),
              QStringList(QStringLiteral("⚠️ 🎨 [Overlay] Failed to write ") +
                          overlay(QStringLiteral("Saturn/Nights.cfg")) + QStringLiteral(": disk full")));
    EXPECT_FALSE(QFileInfo::exists(overlay(QStringLiteral("Saturn/Nights.cfg"))));

    // No state is kept between passes: the image is found without a configuration again, so the
    // write is simply repeated.
    environment.files = defaultFileOperations();
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(read(overlay(QStringLiteral("Saturn/Nights.cfg"))), templateFor(QStringLiteral("Nights.png")));
}

TEST_F(OverlayCfgGeneratorTest, UnlistableFolderIsReportedAndTheOthersGoOn)
{
    image(QStringLiteral("PSX/Crash.png"));
    image(QStringLiteral("N64/Mario.png"));
    // Returning nothing means that the folder could not be listed, which is different from an
    // empty list. The other folders go through the real listing.
    environment.files.list = [this](const QString& path) -> std::optional<QList<FolderIndex::Entry>> {
        if (path == overlay(QStringLiteral("PSX")))
            return std::nullopt;
        return FolderIndex::listFolder(path);
    };
    LogRecorder log;

    EXPECT_EQ(pass(), 1);

    EXPECT_EQ(messages(log, QtWarningMsg),
              QStringList(QStringLiteral("⚠️ 🎨 [Overlay] Could not list ") +
                          overlay(QStringLiteral("PSX"))));
    EXPECT_TRUE(QFileInfo::exists(overlay(QStringLiteral("N64/Mario.cfg"))));
}

TEST_F(OverlayCfgGeneratorTest, OwnUntouchedTemplateIsRepairedAnyEditedFileIsLeftAlone)
{
    // The generator recognises its own file by comparing the bytes with the template for the image
    // it names. Each of the other cases changes one detail, and even a missing final line feed
    // marks the file as edited.
    const QByteArray own = templateFor(QStringLiteral("Old Name.png"));
    const struct {
        const char* label;
        QByteArray cfg;
        bool repaired;
    } cases[] = {
        {"untouched", own, true},
        {"comment added", own + "# mine\n", false},
        {"no final line feed", own.chopped(1), false},
        {"CRLF line ends", QByteArray(own).replace("\n", "\r\n"), false},
        {"value quoted", QByteArray(own).replace("= Old Name.png", "= \"Old Name.png\""), false},
        {"option changed", QByteArray(own).replace("full_screen = true", "full_screen = false"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(overlay()).removeRecursively();
        image(QStringLiteral("Amiga/Old Name.png"));
        write(overlay(QStringLiteral("Amiga/Old Name.cfg")), c.cfg);
        const auto before = tree();
        LogRecorder log;

        EXPECT_EQ(pass(), c.repaired ? 1 : 0);

        if (c.repaired) {
            // The image gets its joined name, while the configuration keeps its own name with the
            // blank and now points to the renamed image.
            EXPECT_EQ(tree(),
                      (QMap<QString, QByteArray>{
                          {QStringLiteral("Amiga/OldName.png"), QByteArray("image")},
                          {QStringLiteral("Amiga/Old Name.cfg"), templateFor(QStringLiteral("OldName.png"))},
                      }));
            EXPECT_TRUE(log.contains(QStringLiteral("🎨 [Overlay] Repaired Old Name.cfg -> OldName.png")));
        } else {
            // The image is left alone as well: renaming it would break the reference in the edited
            // file.
            EXPECT_EQ(tree(), before);
        }
    }
}

TEST_F(OverlayCfgGeneratorTest, RepairSkipsMissingImagesCollisionsAndNamesOutsideTheFolder)
{
    // Same bytes as the generator would write, but the image is missing.
    write(overlay(QStringLiteral("PSX/Gone Game.cfg")), templateFor(QStringLiteral("Gone Game.png")));
    // The joined name is taken.
    image(QStringLiteral("PSX/Two Words.png"));
    image(QStringLiteral("PSX/TwoWords.png"));
    // Configures the image holding the joined name, so that it does not add to the count.
    write(overlay(QStringLiteral("PSX/TwoWords.cfg")), "mine");
    write(overlay(QStringLiteral("PSX/Two Words.cfg")), templateFor(QStringLiteral("Two Words.png")));
    // A reference leading out of the folder.
    write(overlay(QStringLiteral("Outside Image.png")));
    // The image it names does exist one folder up and the text matches the template exactly, so
    // only the check of the name itself keeps it from being renamed.
    write(overlay(QStringLiteral("PSX/Escape.cfg")), templateFor(QStringLiteral("../Outside Image.png")));
    const auto before = tree();
    LogRecorder log;

    EXPECT_EQ(pass(), 0);

    EXPECT_EQ(tree(), before);
    // Only the collision is reported; a missing image and a reference out of the folder are passed
    // over silently.
    EXPECT_EQ(messages(log, QtWarningMsg),
              QStringList(QStringLiteral("⚠️ 🎨 [Overlay] Could not repair Two Words.cfg: joined name "
                                         "collides with an existing file")));
}

TEST_F(OverlayCfgGeneratorTest, RepairThatMovedTheImageButCouldNotRewriteLeavesTheNextPassToConfigureIt)
{
    image(QStringLiteral("PSX/Old Name.png"));
    const QByteArray own = templateFor(QStringLiteral("Old Name.png"));
    write(overlay(QStringLiteral("PSX/Old Name.cfg")), own);
    // Only the write fails. The move is still real, so the image has its new name while the
    // configuration names the old one.
    environment.files.writeAtomically = [](const QString&, const QByteArray&) {
        return std::optional<QString>(QStringLiteral("read-only"));
    };
    LogRecorder log;

    EXPECT_EQ(pass(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ 🎨 [Overlay] Failed to repair ") +
                             overlay(QStringLiteral("PSX/Old Name.cfg")) + QStringLiteral(": read-only")));
    // A failed write must leave the previous bytes in place.
    EXPECT_EQ(read(overlay(QStringLiteral("PSX/Old Name.cfg"))), own);

    environment.files = defaultFileOperations();
    // OldName.png has no OldName.cfg, so it is configured like a new image. The old configuration
    // now names an image that is gone and is skipped.
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(read(overlay(QStringLiteral("PSX/OldName.cfg"))), templateFor(QStringLiteral("OldName.png")));
    EXPECT_EQ(pass(), 0);
}

TEST_F(OverlayCfgGeneratorTest, NeoGeoOverlaysAreMirroredToTheirNeoGeoCDNames)
{
    image(QStringLiteral("SNK NeoGeo/mslug.png"));
    image(QStringLiteral("SNK NeoGeo/kof98.jpg"));
    image(QStringLiteral("SNK NeoGeo/ghost.png"));
    LogRecorder log;

    // Counts the two configurations for mslug; copied images are not counted. The marker is
    // recognised in any letter case, so kof98 gets no configuration, and ghost, which has no Neo
    // Geo CD names, is not even copied.
    EXPECT_EQ(pass(), 2);

    const QByteArray mslug = templateFor(QStringLiteral("mslug.png"));
    // Both names of one title share the one copied image, so their configurations have the same
    // bytes.
    auto expected = QMap<QString, QByteArray>{
        {QStringLiteral("SNK NeoGeo/mslug.png"), "image"},
        {QStringLiteral("SNK NeoGeo/kof98.jpg"), "image"},
        {QStringLiteral("SNK NeoGeo/ghost.png"), "image"},
        {QStringLiteral("NeoGeoCD/mslug.png"), "image"},
        {QStringLiteral("NeoGeoCD/kof98.jpg"), "image"}, // copied, but its only name is the marker
        {QStringLiteral("NeoGeoCD/Metal Slug (Japan).cfg"), mslug},
        {QStringLiteral("NeoGeoCD/Metal Slug (USA).cfg"), mslug},
    };
    EXPECT_EQ(tree(), expected);
    EXPECT_TRUE(
        log.contains(QStringLiteral("🎨 [Overlay] Mirrored mslug -> NeoGeoCD/Metal Slug (Japan).cfg")));

    // "NeoGeoCD" is a target folder too: the copied images get configurations of their own next time.
    EXPECT_EQ(pass(), 2);
    expected.insert(QStringLiteral("NeoGeoCD/mslug.cfg"), mslug);
    expected.insert(QStringLiteral("NeoGeoCD/kof98.cfg"), templateFor(QStringLiteral("kof98.jpg")));
    EXPECT_EQ(tree(), expected);
    EXPECT_EQ(pass(), 0);
}

TEST_F(OverlayCfgGeneratorTest, MirroringNeverOverwritesAndFindsTheFoldersIgnoringCase)
{
    // The set is looked up in any letter case, so this file still finds the entry "mslug".
    image(QStringLiteral("snk neogeo/MSLUG.PNG"));
    // Blocks "Metal Slug (Japan).cfg" although the letter case differs.
    write(overlay(QStringLiteral("neogeocd/metal slug (japan).cfg")), "mine");
    write(overlay(QStringLiteral("neogeocd/mslug.png")), "theirs");
    const QString mirror = overlay();

    // Calls the mirroring step alone, without the scan for missing configurations, so the count
    // covers mirrored files only: one of the two names is taken, which leaves 1.
    EXPECT_EQ(mirrorNeoGeoCDOverlays(mirror, environment.files, environment.neoGeoAliasesPath), 1);

    EXPECT_EQ(read(overlay(QStringLiteral("neogeocd/metal slug (japan).cfg"))), QByteArray("mine"));
    EXPECT_EQ(read(overlay(QStringLiteral("neogeocd/mslug.png"))), QByteArray("theirs"));
    EXPECT_EQ(read(overlay(QStringLiteral("neogeocd/Metal Slug (USA).cfg"))),
              templateFor(QStringLiteral("MSLUG.PNG")));
    // The existing folder is used in its own spelling, and no second one is created beside it.
    EXPECT_FALSE(QFileInfo::exists(overlay(QStringLiteral("NeoGeoCD"))));
}

TEST_F(OverlayCfgGeneratorTest, NamesFromTheAliasTableThatLeaveTheFolderAreRefused)
{
    // Of the six names only "Fine Name" is a plain file name. The set name with dots would lead
    // from the Neo Geo folder up to the library root.
    write(environment.neoGeoAliasesPath, R"json({
      "aes_set_to_title": {"mslug": "Metal Slug", "../../escape": "Metal Slug"},
      "neogeo_cd_placeholders": {"Metal Slug": ["../../Outside", "a/b", "..", ".", "", "Fine Name"]}
    })json");
    image(QStringLiteral("SNK NeoGeo/mslug.png"));
    // Exactly where that set name leads, so a lookup by path would find an image there.
    write(root() + QStringLiteral("/escape.png"));
    LogRecorder log;

    EXPECT_EQ(pass(), 1);

    EXPECT_TRUE(QFileInfo::exists(overlay(QStringLiteral("NeoGeoCD/Fine Name.cfg"))));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/Outside.cfg")));
    EXPECT_FALSE(QFileInfo::exists(overlay(QStringLiteral("NeoGeoCD/a/b.cfg"))));
    // The complete listing shows that none of the refused names left a file here, hidden ones
    // included.
    EXPECT_EQ(QDir(overlay(QStringLiteral("NeoGeoCD")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("Fine Name.cfg"), QStringLiteral("mslug.png")}));
    // One warning for each refused name: the two with a slash, the two made of dots, and the empty
    // one. The set name leading out of the folder adds none.
    EXPECT_EQ(messages(log, QtWarningMsg).size(), 5);
    EXPECT_TRUE(log.contains(
        QStringLiteral("⚠️ 🎨 [Overlay] Refused NeoGeoCD name ../../Outside: not a plain file name")));
}

TEST_F(OverlayCfgGeneratorTest, UnusableAliasTableGivesOneWarningAndTheRestOfThePassGoesOn)
{
    // The table is used whole or not at all: a single value of the wrong type makes it unusable,
    // even where another part is well formed.
    const struct {
        const char* label;
        std::optional<QByteArray> table;
    } cases[] = {
        {"missing", std::nullopt},
        {"not JSON", QByteArray("{ nope")},
        {"an array", QByteArray("[]")},
        {"no placeholders", QByteArray(R"json({"aes_set_to_title": {"mslug": "Metal Slug"}})json")},
        {"title not text",
         QByteArray(R"json({"aes_set_to_title": {"mslug": 1}, "neogeo_cd_placeholders": {}})json")},
        {"names not a list",
         QByteArray(
             R"json({"aes_set_to_title": {}, "neogeo_cd_placeholders": {"Metal Slug": "Metal Slug (Japan)"}})json")},
        {"name not text",
         QByteArray(R"json({"aes_set_to_title": {}, "neogeo_cd_placeholders": {"Metal Slug": [3]}})json")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(overlay()).removeRecursively();
        // Removes the table from SetUp or from the previous round, so that the first case really
        // has none.
        QFile::remove(environment.neoGeoAliasesPath);
        if (c.table)
            write(environment.neoGeoAliasesPath, *c.table);
        image(QStringLiteral("SNK NeoGeo/mslug.png"));
        image(QStringLiteral("PSX/Crash.png"));
        LogRecorder log;

        // The one file is PSX/Crash.cfg, which does not depend on the alias table.
        EXPECT_EQ(pass(), 1);

        EXPECT_EQ(
            messages(log, QtWarningMsg),
            QStringList(QStringLiteral(
                "⚠️ 🎨 [Overlay] Could not load NeoGeoAliases.json for NeoGeoCD overlay mirroring")));
        EXPECT_TRUE(QFileInfo::exists(overlay(QStringLiteral("PSX/Crash.cfg"))));
        // Without a usable table not even the target folder is created.
        EXPECT_FALSE(QFileInfo::exists(overlay(QStringLiteral("NeoGeoCD"))));
    }
}

TEST_F(OverlayCfgGeneratorTest, MirroringWithoutTheNeoGeoFolderIsSilentAndAFailedCreateIsLogged)
{
    LogRecorder log;
    // The overlay folder does not exist at all yet, and that is not an error.
    EXPECT_EQ(pass(), 0);
    EXPECT_TRUE(log.entries().isEmpty());

    image(QStringLiteral("SNK NeoGeo/mslug.png"));
    // This operation reports failure by returning false, without a text of its own.
    environment.files.makePath = [](const QString&) { return false; };
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(messages(log, QtWarningMsg),
              QStringList(QStringLiteral("⚠️ 🎨 [Overlay] Could not create ") +
                          overlay(QStringLiteral("NeoGeoCD"))));
}

TEST_F(OverlayCfgGeneratorTest, ShippedAliasTableMirrorsRealNeoGeoCDNames)
{
    image(QStringLiteral("SNK NeoGeo/mslug.png"));
    image(QStringLiteral("SNK NeoGeo/samsho.bmp"));

    // Without a path the shipped alias table is used. The 3 files are one name for mslug and two
    // for samsho, all checked below, so a change to those entries in the table has to be repeated
    // here.
    EXPECT_EQ(mirrorNeoGeoCDOverlays(overlay(), environment.files), 3);

    EXPECT_EQ(read(overlay(QStringLiteral("NeoGeoCD/Metal Slug (Japan).cfg"))),
              templateFor(QStringLiteral("mslug.png")));
    EXPECT_EQ(read(overlay(QStringLiteral("NeoGeoCD/Samurai Spirits (Japan).cfg"))),
              templateFor(QStringLiteral("samsho.bmp")));
    EXPECT_TRUE(QFileInfo::exists(overlay(QStringLiteral("NeoGeoCD/Samurai Shodown (USA).cfg"))));
}

TEST_F(OverlayCfgGeneratorTest, AsyncPassReadsTheRomRootAndDoesNothingWithoutOne)
{
    image(QStringLiteral("PSX/Crash.png"));
    LogRecorder log;

    // Called without an environment, so the root comes from the settings, which SetUp pointed at
    // an empty scratch file. waitFor runs the event loop until the task is done.
    EXPECT_EQ(QCoro::waitFor(generateMissingConfigsAsync()), 0);
    EXPECT_FALSE(QFileInfo::exists(overlay(QStringLiteral("PSX/Crash.cfg"))));
    EXPECT_TRUE(log.entries().isEmpty());

    // Takes effect on the next call, so the root is read at each pass and not kept from the first
    // one.
    AppPrefs::setRomRootPath(root());
    EXPECT_EQ(QCoro::waitFor(generateMissingConfigsAsync()), 1);
    EXPECT_EQ(read(overlay(QStringLiteral("PSX/Crash.cfg"))), crashTemplate);
    EXPECT_TRUE(
        log.contains(QStringLiteral("🎨 [Overlay] Missing-cfg scan complete: 1 file(s) created/repaired")));
}
