/*
 * Runs ShaderPackInstaller against a loopback HTTP server that hands out small archives, then
 * looks at the shader folder, the main settings file, the overrides of single cores and the log.
 * An install downloads the pack, unpacks it in a work folder, puts each root entry in place
 * separately, searches the result for presets and points RetroArch at them. Settings are written
 * only when crt-geom is found, so an install that fails before that leaves them absent. The
 * folders come from RetroArchConfigurator and AppPaths and outlive a single install, so SetUp()
 * clears them, and the table tests call it again for each row.
 */
#include "installing/ShaderPackInstaller.h"
#include "core/AppPrefs.h"
#include "installing/BuildServer.h"
#include "installing/DownloadError.h"
#include "installing/ShaderPackError.h"
#include "launching/RetroArchConfigurator.h"
#include "platform/AppPaths.h"
#include "support/ArchiveBuilder.h"
#include "support/BuildServerFixture.h"
#include "support/FaultyFileSystem.h"
#include "support/FileTree.h"
#include "support/LogRecorder.h"
#include "support/LoopbackHttpServer.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>

using ArchiveBuilder::Entry;
using Op = FaultyFileSystem::Op;

namespace {

// The warning- and error-level lines of the Core channel.
QStringList coreWarnings(const LogRecorder& log)
{
    QStringList lines;
    for (const LogRecorder::Entry& entry : log.entries()) {
        if ((entry.type == QtWarningMsg || entry.type == QtCriticalMsg) &&
            entry.category == QStringLiteral("com.zorvane.core"))
            lines.append(entry.text);
    }
    return lines;
}

const QString crt = QStringLiteral("crt/");
const QString geom = QStringLiteral("crt-geom.slangp");
const QString trinitron = QStringLiteral("crt-yo6-flat-trinitron-tv.slangp");
const QString aperture = QStringLiteral("crt-aperture.slangp");

class ShaderPackInstallerTest : public BuildServerFixture {
  protected:
    void SetUp() override
    {
        BuildServerFixture::SetUp();
        // Without this, settings and shaders of an earlier row or test could make a later install
        // look successful.
        QDir(RetroArchConfigurator::retroarchBaseDir()).removeRecursively();
        QDir(AppPaths::workFolderParent()).removeRecursively();
    }

    void servePack(const QList<Entry>& entries) { serveArchive(ShaderPackInstaller::packPath, entries); }
    // Runs the install to its end and returns the outcome even if it failed, so the caller has to
    // look at done and error. A test that wants an operation to fail passes its own file system.
    std::shared_ptr<TaskOutcome<void>> install(FileSystem& files = LocalFileSystem::shared())
    {
        return runTask(ShaderPackInstaller::installShaderPack([this](double f) { progress.append(f); },
                                                              [this] { ++installingCalls; }, files));
    }
    static QString shaders() { return RetroArchConfigurator::shadersDir(); }
    // The core's name is used for the folder and the file alike: NeoCD gives NeoCD/NeoCD.cfg under
    // the config folder.
    static QString overrideFile(const QString& core)
    {
        return RetroArchConfigurator::configDir() + u'/' + core + u'/' + core + QStringLiteral(".cfg");
    }
    // The shader setting a file holds, or empty when the file is missing.
    static QString shaderIn(const QString& file)
    {
        // A missing file gives an empty text, which the tables use for "no override written". A
        // file without the setting gives a visible marker instead, so the two cases cannot be
        // confused.
        if (!QFile::exists(file))
            return {};
        const QString text = QString::fromUtf8(FileTree::read(file));
        EXPECT_TRUE(text.contains(RetroArchConfigurator::settingLine(QStringLiteral("video_shader_enable"),
                                                                     QStringLiteral("true"))));
        for (const QString& line : text.split(u'\n')) {
            // The prefix is 16 characters long including the opening quote, which also keeps
            // video_shader_enable from matching. Cutting it, the closing quote and the shader
            // folder with its slash leaves crt/crt-geom.slangp for the usual preset.
            if (line.startsWith(QStringLiteral("video_shader = \"")))
                return line.mid(16).chopped(1).remove(0, shaders().size() + 1);
        }
        return QStringLiteral("(no video_shader)");
    }

    QList<double> progress;
    int installingCalls = 0;
};

} // namespace

TEST_F(ShaderPackInstallerTest, InstallsThePackAndPointsRetroArchAtThePresets)
{
    struct Case {
        const char* name;
        QList<Entry> pack;
        QStringList files;     // the shader folder afterwards (besides the user's own file)
        QString defaultPreset; // relative to the shader folder
        QString trinitronPreset;
        QString aperturePreset;
        int warnings;
    };
    // One warning is expected for each preset that the search misses: the second pack lacks the
    // trinitron preset and gives 1, the third lacks trinitron and aperture and gives 2. An empty
    // preset means that the cores using it get no override file. Entries are replaced whole, so a
    // pack with a crt folder removes old.slangp, while the single-file pack leaves it there.
    const std::vector<Case> cases{
        {"one wrapping folder is unwrapped",
         {Entry::folder(QStringLiteral("shaders_slang/")),
          Entry::file(QStringLiteral("shaders_slang/crt/") + geom, "g"),
          Entry::file(QStringLiteral("shaders_slang/crt/") + trinitron, "t"),
          Entry::file(QStringLiteral("shaders_slang/crt/") + aperture, "a"),
          Entry::file(QStringLiteral("shaders_slang/stock.slang"), "s")},
         {crt + aperture, crt + geom, crt + trinitron, QStringLiteral("stock.slang")},
         crt + geom,
         crt + trinitron,
         crt + aperture,
         0},
        {"several root entries are installed as they are",
         {Entry::file(crt + geom, "g"), Entry::file(QStringLiteral("misc/") + aperture, "a"),
          Entry::file(QStringLiteral("stock.slang"), "s")},
         {crt + geom, QStringLiteral("misc/") + aperture, QStringLiteral("stock.slang")},
         crt + geom,
         {},
         QStringLiteral("misc/") + aperture,
         1},
        {"a single file at the root is installed and found by the search",
         {Entry::file(geom, "g")},
         {QStringLiteral("crt/old.slangp"), geom},
         geom,
         {},
         {},
         2},
        {"a preset outside crt is found by the search",
         {Entry::file(QStringLiteral("presets/deep/") + geom, "g"), Entry::file(crt + trinitron, "t")},
         {crt + trinitron, QStringLiteral("presets/deep/") + geom},
         QStringLiteral("presets/deep/") + geom,
         crt + trinitron,
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls this once for the whole test, so each further row has to ask for clean
        // folders itself.
        SetUp();
        // One file inside a folder that a pack may replace and one in a folder that no pack
        // contains.
        FileTree::write(shaders() + QStringLiteral("/crt/old.slangp"), "old");
        FileTree::write(shaders() + QStringLiteral("/mine/mine.slangp"), "mine");
        servePack(c.pack);
        // The fixture object is shared by the rows, so these would otherwise add up from one
        // install to the next.
        progress.clear();
        installingCalls = 0;
        LogRecorder log;

        const auto outcome = install();
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error);

        QStringList expected = c.files;
        expected << QStringLiteral("mine/mine.slangp"); // entries the pack does not hold stay
        expected.sort();
        EXPECT_EQ(FileTree::files(shaders()), expected);
        // A staging copy carries a hidden name beside the entries; none may be left once the
        // install is done.
        EXPECT_EQ(FileTree::names(shaders()).filter(QStringLiteral(".staging-")), QStringList());
        EXPECT_EQ(shaderIn(RetroArchConfigurator::settingsFilePath()), c.defaultPreset);
        EXPECT_EQ(shaderIn(overrideFile(QStringLiteral("FinalBurn Neo"))), c.defaultPreset);
        // Two cores share this preset, yet its absence is expected to cost only one warning.
        EXPECT_EQ(shaderIn(overrideFile(QStringLiteral("PCSX-ReARMed"))), c.trinitronPreset);
        EXPECT_EQ(shaderIn(overrideFile(QStringLiteral("NeoCD"))), c.trinitronPreset);
        EXPECT_EQ(shaderIn(overrideFile(QStringLiteral("Beetle Saturn"))), c.aperturePreset);
        EXPECT_EQ(coreWarnings(log).size(), c.warnings) << coreWarnings(log).join(u'\n').toStdString();
        // Called once for the install as a whole and not once for each entry of the pack.
        EXPECT_EQ(installingCalls, 1);
        // Has to be an ASSERT, because last() may not be called on an empty list.
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last(), 1.0);
        EXPECT_EQ(FileTree::names(AppPaths::workFolderParent()),
                  QStringList()); // archive and work folder gone
    }
}

TEST_F(ShaderPackInstallerTest, PresetNamesMatchExactlyAndTheFirstFoundWins)
{
    // Near misses only: another case in the name, another case in the extension, and a further
    // extension behind the right one. None of them may count as a match.
    FileTree::write(shaders() + QStringLiteral("/a/CRT-Geom.slangp"), "");
    FileTree::write(shaders() + QStringLiteral("/a/crt-geom.SLANGP"), "");
    FileTree::write(shaders() + QStringLiteral("/a/crt-geom.slangp.bak"), "");
    EXPECT_EQ(
        ShaderPackInstaller::findFirstFile(QStringLiteral("crt-geom"), QStringLiteral("slangp"), shaders()),
        std::nullopt);
    FileTree::write(shaders() + QStringLiteral("/b/crt-geom.slangp"), "");
    FileTree::write(shaders() + QStringLiteral("/c/crt-geom.slangp"), "");
    const auto found =
        ShaderPackInstaller::findFirstFile(QStringLiteral("crt-geom"), QStringLiteral("slangp"), shaders());
    ASSERT_TRUE(found);
    // The order in which the folders are walked is left open, so either match is accepted.
    EXPECT_TRUE(*found == shaders() + QStringLiteral("/b/crt-geom.slangp") ||
                *found == shaders() + QStringLiteral("/c/crt-geom.slangp"));
    // A folder that does not exist yields no result and not an error.
    EXPECT_EQ(ShaderPackInstaller::findFirstFile(QStringLiteral("x"), QStringLiteral("y"), shaders() + u'x'),
              std::nullopt);
}

TEST_F(ShaderPackInstallerTest, FailuresLeaveTheInstalledShadersAndSettingsAlone)
{
    // Lets the server helper build a proper archive just to read its bytes back, so that the table
    // can serve them as a canned answer. Its preset differs from crt-geom.slangp only in case, so
    // the search comes back empty.
    const QByteArray good = [this] {
        servePack({Entry::file(crt + QStringLiteral("CRT-Geom.slangp"), "wrong case"),
                   Entry::file(QStringLiteral("stock.slang"), "s")});
        return FileTree::read(archiveFile(ShaderPackInstaller::packPath));
    }();
    struct Case {
        const char* name;
        CannedResponse answer;
        QString message;
        // The missing preset is noticed only after the entries are in place. In that row the
        // folder already holds the pack's files and old.slangp is gone; only the settings remain
        // unwritten.
        bool installsEntries;
    };
    const std::vector<Case> cases{
        {"broken archive", CannedResponse{200, "not a zip", {}, true, 0, 0, -1},
         QStringLiteral("Failed to extract the shader pack (Unrecognized archive format)."), false},
        {"no crt-geom preset", CannedResponse{200, good, {}, true, 0, 0, -1},
         QStringLiteral(
             "crt-geom shader not found after extracting the shader pack (zip layout may have changed)."),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FileTree::write(shaders() + QStringLiteral("/crt/old.slangp"), "old");
        server.answer(ShaderPackInstaller::packPath, c.answer);
        // The result is null for an error of another type, so the ASSERT below checks the type as
        // well as the failure.
        const auto error = install()->errorAs<ShaderPackError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), c.message);
        const QStringList installed{QStringLiteral("crt/CRT-Geom.slangp"), QStringLiteral("stock.slang")};
        EXPECT_EQ(FileTree::files(shaders()),
                  c.installsEntries ? installed : QStringList{QStringLiteral("crt/old.slangp")});
        // Neither file existed before, so finding one now would mean that settings were written in
        // spite of the error.
        EXPECT_FALSE(QFile::exists(RetroArchConfigurator::settingsFilePath()));
        EXPECT_FALSE(QFile::exists(overrideFile(QStringLiteral("FinalBurn Neo"))));
        EXPECT_EQ(FileTree::names(AppPaths::workFolderParent()), QStringList());
    }
}

TEST_F(ShaderPackInstallerTest, DownloadFailuresAndCancelsComeBackUnchanged)
{
    // Nothing has been served at the pack's path yet, so the server answers 404. The error arrives
    // as the DownloadError it was and is not wrapped in a ShaderPackError.
    const auto missing = install()->errorAs<DownloadError>();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), DownloadError::Kind::httpStatus);
    EXPECT_EQ(missing->description(), QStringLiteral("Server returned HTTP 404 for ") +
                                          server.url(ShaderPackInstaller::packPath).toString() + u'.');

    server.answer(ShaderPackInstaller::packPath,
                  CannedResponse{200, QByteArray(50000, 'x'), {}, true, 0, 0, 1000});
    // Unlike install(), this returns while the task is still going, which leaves room to cancel
    // it.
    const auto running = startTask(ShaderPackInstaller::installShaderPack({}, [this] { ++installingCalls; }));
    // Waits until part of the body has been sent, so the cancel hits a download in progress and
    // not one that has yet to begin.
    ASSERT_TRUE(processEventsUntil([&] { return server.bodyBytesSent() > 0; }));
    ShaderPackInstaller::currentDownloadTask.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return running->done; }));
    const auto cancelled = running->errorAs<DownloadError>();
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->kind(), DownloadError::Kind::cancelled);

    // Covers both attempts above: the installing callback belongs to the phase after the download,
    // which neither of them reached.
    EXPECT_EQ(installingCalls, 0);
    EXPECT_FALSE(QFile::exists(shaders()));
    EXPECT_EQ(FileTree::names(AppPaths::workFolderParent()), QStringList());

    // Has to come last, since it replaces the server address that the earlier steps rely on. A
    // refused address is reported as a ShaderPackError, not as a DownloadError.
    AppPrefs::setValue(BuildServer::baseUrlKey, QStringLiteral("http://shaders.example.com"));
    const auto invalid = install()->errorAs<ShaderPackError>();
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->message(), QStringLiteral("Invalid shader pack URL."));
}

TEST_F(ShaderPackInstallerTest, AnEntryThatCannotBeInstalledIsLoggedAndSkipped)
{
    FileTree::write(shaders() + QStringLiteral("/crt/old.slangp"), "old");
    servePack({Entry::file(crt + geom, "g"), Entry::file(QStringLiteral("stock.slang"), "s")});
    FaultyFileSystem files([](Op op, const QString& from, const QString& to) -> std::optional<int> {
        // Matches only the move of the new crt folder into its place. Setting the old one aside
        // and bringing it back go through, which is how old.slangp survives.
        const bool crtMovesIn = op == Op::move && from.contains(QStringLiteral("/.crt.staging-")) &&
                                to.endsWith(QStringLiteral("/crt"));
        return crtMovesIn ? std::optional(EIO) : std::nullopt;
    });
    LogRecorder log;
    const auto error = install(files)->errorAs<ShaderPackError>();

    // The old crt folder stayed whole, so no crt-geom preset exists.
    ASSERT_TRUE(error);
    // The failure of one entry does not stop the others: stock.slang is installed although crt was
    // not.
    EXPECT_EQ(FileTree::files(shaders()),
              (QStringList{QStringLiteral("crt/old.slangp"), QStringLiteral("stock.slang")}));
    // The warning embeds SafeInstaller's own message after the entry's name, so a change to that
    // wording has to be made here too.
    EXPECT_TRUE(coreWarnings(log).contains(QStringLiteral(
        "⚠️ [Shaders] Could not install crt: Could not put the new crt in place (previous version "
        "restored): Input/output error")))
        << coreWarnings(log).join(u'\n').toStdString();
}
