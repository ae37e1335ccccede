/*
 * Starts a small shell script in place of the real engine and checks what the launcher hands to
 * it. The script writes its arguments and environment to a record folder; a test launches, waits
 * for the record to appear and then reads it back. Other tests cover the order of candidate
 * engines, the errors for a launch that is refused, and the prompt that stores a chosen engine.
 * The settings, the files and the log recorder are shared by the steps of a test, so loops reset
 * them between cases.
 */
#include "launching/OpenBORLauncher.h"

#include "LaunchingTestEnvironment.h"
#include "core/LocalizationManager.h"
#include "support/EventLoop.h"
#include "support/FakeExecutablePrompt.h"
#include "support/LogRecorder.h"
#include "support/QStringPrinter.h"
#include "support/QtPrinters.h"
#include "support/ScopedVariable.h"

#include <QFile>

// Readable failures.
[[maybe_unused]] static void PrintTo(const OpenBORLauncher::LaunchError& error, std::ostream* os)
{
    *os << "LaunchError{" << int(error.reason) << ", \"" << error.message.toStdString() << "\"}";
}

namespace {
using LaunchError = OpenBORLauncher::LaunchError;

class OpenBORLauncherTest : public LaunchingTestEnvironment {
  protected:
    void SetUp() override
    {
        LaunchingTestEnvironment::SetUp();
        // The script redirects its output into this folder and does not create it.
        ASSERT_TRUE(QDir().mkpath(record()));
        writeFile(rom(), "pak");
        // Records its arguments and environment, then renames the record so that the test only
        // ever reads a complete one.
        writeExecutable(engine(),
                        QStringLiteral("#!/bin/sh\n"
                                       "rec='%1'\n"
                                       "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$rec/argv.tmp\"\n"
                                       "env -0 > \"$rec/env\"\n"
                                       "mv \"$rec/argv.tmp\" \"$rec/argv\"\n")
                            .arg(record())
                            .toUtf8());
    }

    void writeExecutable(const QString& file, const QByteArray& bytes)
    {
        writeFile(file, bytes);
        // Adds the execute bits to the permissions the file already has, so reading and writing
        // stay as they were.
        QFile::setPermissions(file,
                              QFile::permissions(file) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }

    QString engine() const { return path(QStringLiteral("games/openbor")); }
    QString record() const { return path(QStringLiteral("record")); }
    QString rom() const { return path(QStringLiteral("roms/OpenBOR/Game.pak")); }

    QStringList recordedArguments() const
    {
        QStringList arguments;
        // The script ends each argument with a NUL, so the split yields one empty part too many:
        // "a\0" becomes "a" and "". The last part is therefore dropped. A missing record gives a
        // single empty part and so an empty list.
        for (const QByteArray& part : readFile(record() + QStringLiteral("/argv")).split('\0'))
            arguments.append(QString::fromUtf8(part));
        arguments.removeLast();
        return arguments;
    }
    QStringList recordedVariableNames() const
    {
        QStringList names;
        // The entries are separated by NUL, so a value containing line feeds does not break the
        // list. Only the part before the first equals sign is kept.
        for (const QByteArray& entry : readFile(record() + QStringLiteral("/env")).split('\0'))
            if (!entry.isEmpty())
                names.append(QString::fromUtf8(entry.left(entry.indexOf('='))));
        return names;
    }
    bool waitForEngine() const
    {
        // Waiting for the arguments is enough for both files, because the script writes the
        // environment before it renames the arguments into place.
        return processEventsUntil([this] { return QFile::exists(record() + QStringLiteral("/argv")); });
    }

    LogRecorder log{"com.zorvane.core"};
};
} // namespace

TEST_F(OpenBORLauncherTest, CandidatesPutTheChosenEngineFirst)
{
    const QStringList defaults{QStringLiteral("/usr/games/openbor"),
                               QStringLiteral("/usr/local/bin/openbor")};
    EXPECT_EQ(OpenBORLauncher::executableCandidates(), defaults);
    // An empty setting counts as no choice.
    AppPrefs::setValue(OpenBORLauncher::execPathKey, QString());
    EXPECT_EQ(OpenBORLauncher::executableCandidates(), defaults);
    AppPrefs::setValue(OpenBORLauncher::execPathKey, engine());
    // The default locations stay in the list behind the chosen engine, as a fallback.
    EXPECT_EQ(OpenBORLauncher::executableCandidates(), QStringList{engine()} + defaults);
}

TEST_F(OpenBORLauncherTest, StartsTheFirstEngineFoundWithTheGameFile)
{
    // These are set in the test's own process, from which a child would inherit them unless the
    // launcher removes them.
    const ScopedVariable dyld("DYLD_LIBRARY_PATH", "x");
    const ScopedVariable hud("MTL_HUD_ENABLED", "1");
    const ScopedVariable metal("METAL_DEVICE_WRAPPER_TYPE", "1");
    // Differs from the removed names by its lower case and has to reach the engine.
    const ScopedVariable lower("dyld_x", "1");
    const QString gone = path(QStringLiteral("gone/openbor"));
    AppPrefs::setValue(OpenBORLauncher::execPathKey, gone);

    // A chosen engine that has gone is passed over and kept.
    EXPECT_EQ(OpenBORLauncher::launch(path(QStringLiteral("roms/OpenBOR/./Game.pak")), {gone, engine()}),
              std::nullopt);
    ASSERT_TRUE(waitForEngine());
    // The game was passed with a "./" inside its path; the engine receives the cleaned path as its
    // only argument.
    EXPECT_EQ(recordedArguments(), QStringList{rom()});
    const QStringList names = recordedVariableNames();
    for (const char* removed : {"DYLD_LIBRARY_PATH", "MTL_HUD_ENABLED", "METAL_DEVICE_WRAPPER_TYPE"})
        EXPECT_FALSE(names.contains(QLatin1String(removed))) << removed;
    EXPECT_TRUE(names.contains(QStringLiteral("dyld_x")));
    EXPECT_EQ(AppPrefs::string(OpenBORLauncher::execPathKey), gone);
}

TEST_F(OpenBORLauncherTest, Refusals)
{
    const LaunchError notFound{localizedText(QStringLiteral("error_openbor_engine_not_found")),
                               LaunchError::Reason::engineNotFound};
    const QString notExecutable = path(QStringLiteral("games/not-executable"));
    // Written without the execute bits, so it exists as a file but cannot be started.
    writeFile(notExecutable, "#!/bin/sh\n");
    const QString missing = path(QStringLiteral("games/missing"));
    struct Case {
        const char* name;
        QString rom;
        QStringList candidates;
        LaunchError expected;
        QString errorLine;
    };
    // A folder does not count as an engine, and the log line for an engine that was not found
    // lists every candidate tried, joined by commas. A file that cannot be started is reported to
    // the caller with the same error, but with another log line. A missing game is refused without
    // any critical line.
    const QList<Case> cases = {
        {"no engine anywhere",
         rom(),
         {missing, path(QStringLiteral("games"))},
         notFound,
         QStringLiteral("❌ [OpenBOR Launch] Engine not found at ") + missing + QStringLiteral(", ") +
             path(QStringLiteral("games"))},
        {"engine that cannot run",
         rom(),
         {notExecutable},
         notFound,
         QStringLiteral("❌ [OpenBOR Launch] Process().run() failed: ")},
        {"missing game file",
         path(QStringLiteral("roms/OpenBOR/Gone.pak")),
         {engine()},
         {localizedText(QStringLiteral("error_rom_not_found")), LaunchError::Reason::generic},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(OpenBORLauncher::launch(c.rom, c.candidates), c.expected);
        const QStringList lines = log.lines(QtCriticalMsg);
        if (c.errorLine.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1);
            // Only the beginning is compared, because the failed start is listed here without the
            // reason that may follow.
            EXPECT_TRUE(lines.first().startsWith(c.errorLine)) << lines.first().toStdString();
        }
    }
    // Gives an engine started by mistake a chance to run before its record is looked for.
    drainEvents();
    EXPECT_FALSE(QFile::exists(record() + QStringLiteral("/argv")));
}

TEST_F(OpenBORLauncherTest, LocatePromptStoresOnlyAnExecutable)
{
    const QString notExecutable = path(QStringLiteral("games/readme.txt"));
    writeFile(notExecutable, "text");
    struct Case {
        const char* name;
        std::optional<QString> answer;
        std::optional<QString> stored;
        QStringList errorLines;
    };
    // A cancelled prompt and an empty answer are both silent, while a wrong choice is logged. A
    // folder is rejected although folders usually carry execute bits. The engine has to stay the
    // last case, because the launch after the loop relies on the setting it leaves behind.
    const QList<Case> cases = {
        {"cancelled", std::nullopt, std::nullopt, {}},
        {"empty answer", QString(), std::nullopt, {}},
        {"not an executable",
         notExecutable,
         std::nullopt,
         {QStringLiteral("❌ [OpenBOR] Selected file is not an executable: ") + notExecutable}},
        {"a folder",
         path(QStringLiteral("games")),
         std::nullopt,
         {QStringLiteral("❌ [OpenBOR] Selected file is not an executable: ") +
          path(QStringLiteral("games"))}},
        {"the engine", engine(), engine(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a path stored by an earlier case could pass for the result of this one.
        AppPrefs::remove(OpenBORLauncher::execPathKey);
        log.clear();
        FakeExecutablePrompt prompt(c.answer);
        OpenBORLauncher::promptForExecutableLocation(prompt);
        EXPECT_EQ(prompt.titles, QStringList{localizedText(QStringLiteral("openbor_locate_panel_title"))});
        EXPECT_EQ(prompt.startFolders, QStringList{QStringLiteral("/usr/games")});
        EXPECT_EQ(AppPrefs::string(OpenBORLauncher::execPathKey), c.stored);
        EXPECT_EQ(log.lines(QtCriticalMsg), c.errorLines);
    }

    // The next launch uses the stored engine.
    EXPECT_EQ(OpenBORLauncher::launch(rom()), std::nullopt);
    ASSERT_TRUE(waitForEngine());
    EXPECT_EQ(recordedArguments(), QStringList{rom()});
}
