/*
 * Checks how preferences are stored, read back and announced, each test working on a settings file
 * in its own temporary directory. Values go in either through AppPrefs or through a separate
 * QSettings object, which stands for another writer and can also store values that AppPrefs would
 * not. The tests then look at the typed getters, the file itself and the count of root-change
 * events. The settings file and the machine ID files are set through static calls, so tests that
 * change them must also set them back.
 */
#include "core/AppPrefs.h"
#include "core/AccentColorOption.h"
#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class AppPrefsTest : public ::testing::Test {
  protected:
    // Points AppPrefs at the temporary file before observing, so the counter sees only events
    // posted during the test.
    void SetUp() override
    {
        AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("Zorvane.conf")));
        token = AppEventBus::observe(AppEvent::romRootDidChange, [this](const QVariantMap&) { ++events; });
    }
    // Runs before the fixture's members are destroyed, so AppPrefs lets go of the path while the
    // directory still exists.
    void TearDown() override { AppPrefs::useSettingsFile({}); }

    // Writes raw text as another settings object on the same file would.
    void store(const QString& key, const QVariant& value)
    {
        // The QSettings destructor writes pending changes out, so the value is in the file when
        // this helper returns.
        QSettings s(AppPrefs::settingsFile(), QSettings::IniFormat);
        s.setValue(key, value);
    }
    // Root-change events are queued, so the counter is up to date only after the loop has run.
    int eventsAfterDrain()
    {
        drainEvents();
        return events;
    }

    QTemporaryDir dir;
    ObservationToken token;
    int events = 0;
};

} // namespace

// Each write syncs the file to disk; setting a value already stored leaves the file alone.
TEST_F(AppPrefsTest, SettingTheStoredValueAgainLeavesTheFile)
{
    struct Case {
        const char* name;
        QVariant first;
        QVariant second;
        bool rewritten;
    };
    // An INI file holds text, so the flag true and the string "true" are stored alike; that is why
    // the row that goes from one to the other expects no rewrite.
    const std::vector<Case> cases{
        {"same flag", true, true, false},
        {"other flag", true, false, true},
        {"same number", 42, 42, false},
        {"other number", 42, 43, true},
        {"same text", QStringLiteral("it"), QStringLiteral("it"), false},
        {"other text", QStringLiteral("it"), QStringLiteral("de"), true},
        {"flag then its text", true, QStringLiteral("true"), false},
        {"same list", QStringList{QStringLiteral("a")}, QStringList{QStringLiteral("a")}, false},
        {"other list", QStringList{QStringLiteral("a")}, QStringList{QStringLiteral("b")}, true},
    };
    // A write replaces the file, so a new inode tells that it was written.
    const auto inode = [] {
        struct stat status {};
        return ::stat(QFile::encodeName(AppPrefs::settingsFile()).constData(), &status) == 0 ? status.st_ino
                                                                                             : ino_t{0};
    };
    for (const Case& c : cases) {
        // Each row has its own key, so no row begins with a value left by the one before.
        const QString key = QStringLiteral("case_") + QString::fromLatin1(c.name);
        AppPrefs::setValue(key, c.first);
        // Taken after the first write, so the comparison below concerns the second write alone.
        const auto before = inode();
        AppPrefs::setValue(key, c.second);
        EXPECT_EQ(inode() != before, c.rewritten) << c.name;
        QSettings stored(AppPrefs::settingsFile(), QSettings::IniFormat);
        // Both sides are compared as text because types are lost in the file; a list of one item
        // converts to that item, so the list rows work too.
        EXPECT_EQ(stored.value(key).toString(), c.second.toString()) << c.name;
    }
}

TEST_F(AppPrefsTest, RomRootIsTrimmedAndBlankMeansUnset)
{
    store(AppPrefs::romRootKey, QStringLiteral("  /home/u/roms\n"));
    EXPECT_EQ(AppPrefs::romRootPath(), QStringLiteral("/home/u/roms"));
    // A value of blanks only is trimmed to nothing and reads as no root at all, not as an empty
    // path.
    store(AppPrefs::romRootKey, QStringLiteral("   "));
    EXPECT_FALSE(AppPrefs::romRootPath());
}

TEST_F(AppPrefsTest, SetRomRootPostsOnlyRealChangesAfterReturning)
{
    // expectedEvents is a running total, as the counter is not reset between steps: the first
    // "/roms" brings it to 1, the padded and repeated ones keep it there, "/other" makes it 2 and
    // the blank makes it 3.
    struct Step {
        std::optional<QString> value;
        int expectedEvents;
        std::optional<QString> expectedRoot;
    };
    const std::vector<Step> steps{
        {std::nullopt, 0, std::nullopt},           // nothing stored, nothing to remove
        {QStringLiteral("   "), 0, std::nullopt},  // blank while unset
        {QStringLiteral("/roms"), 1, "/roms"},     // first store
        {QStringLiteral("  /roms  "), 1, "/roms"}, // same path padded
        {QStringLiteral("/roms"), 1, "/roms"},     // same path again
        {QStringLiteral("/other"), 2, "/other"},   // a real change
        {QStringLiteral(""), 3, std::nullopt},     // blank removes
    };
    int i = 0;
    for (const Step& step : steps) {
        const int before = events;
        AppPrefs::setRomRootPath(step.value);
        // Checked before the loop runs: a handler called from inside the setter would already have
        // raised the counter.
        EXPECT_EQ(events, before) << "step " << i << ": the event must wait for the event loop";
        EXPECT_EQ(eventsAfterDrain(), step.expectedEvents) << "step " << i;
        EXPECT_EQ(AppPrefs::romRootPath(), step.expectedRoot) << "step " << i;
        ++i;
    }
    // The last step was a blank value, which must remove the key instead of storing an empty
    // string.
    EXPECT_FALSE(AppPrefs::contains(AppPrefs::romRootKey));
}

TEST_F(AppPrefsTest, DeviceIdIsCreatedOnceAndSurvivesANewSettingsObject)
{
    const QString first = AppPrefs::deviceID();
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(first, first.toUpper());
    // A separate settings object reads the file, which shows that the ID was written out and not
    // just held in memory.
    QSettings other(AppPrefs::settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(other.value(AppPrefs::deviceIdKey).toString(), first);
    EXPECT_EQ(AppPrefs::deviceID(), first);
}

TEST_F(AppPrefsTest, DeviceIdIsBoundToTheMachine)
{
    QTemporaryDir machines;
    const QString machineA = machines.filePath(QStringLiteral("a"));
    const QString machineB = machines.filePath(QStringLiteral("b"));
    for (const auto& [path, id] : {std::pair{machineA, "0123456789abcdef0123456789abcdef\n"},
                                   std::pair{machineB, "fedcba9876543210fedcba9876543210\n"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(id);
    }
    // This file is never created, so it plays the part of a machine without an ID.
    const QString missing = machines.filePath(QStringLiteral("none"));
    struct Step {
        const char* name;
        QStringList machineIdFiles;
        bool sameIdAsBefore;
    };
    // The steps build on each other, and each compares its ID with the one from the step just
    // before. With {missing, machineA} the absent file is passed over and the next one is used. In
    // the last step no machine ID can be read, which must not count as a different machine.
    const std::vector<Step> steps{
        {"no machine id: a new id is made and kept", {missing}, false},
        {"still none", {missing}, true},
        {"an id from before the binding is bound, not replaced", {machineA}, true},
        {"the same machine", {missing, machineA}, true},
        {"preferences copied to another machine: a fresh id", {machineB}, false},
        {"which it keeps", {machineB}, true},
        {"no machine id there: the stored id stays", {missing}, true},
    };
    // Empty at first, so the first step's new ID counts as different.
    QString before;
    for (const Step& step : steps) {
        AppPrefs::useMachineIdFiles(step.machineIdFiles);
        const QString id = AppPrefs::deviceID();
        EXPECT_EQ(id.size(), 36) << step.name;
        EXPECT_EQ(id == before, step.sameIdAsBefore) << step.name;
        before = id;
    }
    // The list is static and would outlast this test, still naming files that are deleted together
    // with the temporary directory.
    AppPrefs::useMachineIdFiles(
        {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")});
    const QString binding = AppPrefs::string(AppPrefs::deviceMachineKey).value_or(QString());
    EXPECT_FALSE(binding.isEmpty());
    // The text searched for is half of machine B's ID, the last machine the device ID was bound
    // to.
    EXPECT_FALSE(binding.contains(QLatin1String("fedcba9876543210")))
        << "the machine id itself is not stored";
}

TEST_F(AppPrefsTest, TypedReadsTolerateGarbage)
{
    store(QStringLiteral("flag_text"), QStringLiteral("true"));
    store(QStringLiteral("flag_garbage"), QStringLiteral("maybe"));
    store(QStringLiteral("number_garbage"), QStringLiteral("12abc"));
    store(QStringLiteral("number_ok"), QStringLiteral(" 42 "));
    store(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_TRUE(AppPrefs::boolean(QStringLiteral("flag_text"), false));
    // Unreadable text gives the caller's default, so the same key is read once with true and once
    // with false.
    EXPECT_TRUE(AppPrefs::boolean(QStringLiteral("flag_garbage"), true));
    EXPECT_FALSE(AppPrefs::boolean(QStringLiteral("flag_garbage"), false));
    // The whole text must be a number: "12abc" yields the default 7, not 12, whereas the blanks
    // around 42 below do no harm.
    EXPECT_EQ(AppPrefs::integer(QStringLiteral("number_garbage"), 7), 7);
    EXPECT_EQ(AppPrefs::integer(QStringLiteral("number_ok"), 7), 42);
    EXPECT_EQ(AppPrefs::integer(QStringLiteral("missing"), 5), 5);
    // A list of two items is not read as a string; the result is empty rather than a joined text.
    EXPECT_FALSE(AppPrefs::string(QStringLiteral("list")));
    AppPrefs::setValue(QStringLiteral("flag_set"), true);
    EXPECT_TRUE(AppPrefs::boolean(QStringLiteral("flag_set"), false));
}

TEST_F(AppPrefsTest, AccentColor)
{
    EXPECT_EQ(AccentColor::allCases().size(), 7);
    // Raw values are matched with their case, so "Blue" is not the colour "blue".
    EXPECT_FALSE(AccentColor::fromRawValue(QStringLiteral("Blue")));
    EXPECT_EQ(AccentColor::fromRawValue(QStringLiteral("blue")), AccentColorOption::blue);
    EXPECT_EQ(AccentColor::current(), AccentColorOption::cyan);
    store(AccentColor::preferenceKey, QStringLiteral("magenta"));
    // An unknown stored name falls back to cyan, the same colour as when nothing is stored.
    EXPECT_EQ(AccentColor::current(), AccentColorOption::cyan);
    AccentColor::setCurrent(AccentColorOption::pink);
    EXPECT_EQ(AccentColor::current(), AccentColorOption::pink);
}

TEST_F(AppPrefsTest, AppSupportDirectoryIsCreated)
{
    const QString path = AppPrefs::appSupportDirectory();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Zorvane")));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(path.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));
}
