/*
 * Drives the two program-specific settings sections, RetroArch and Gemini, as loose widgets in a
 * bare host window, and checks what reaches the preferences, the keyring and the labels. A test
 * places a section in the host, types or clicks in the real child widgets found by object name,
 * then waits on the event loop, because version answers and keyring changes arrive later than the
 * call that asked for them. Small shell scripts written to the test folder play the RetroArch
 * program, and a fake secret store plays the keyring. The Gemini fixture builds on the RetroArch
 * one and hands its tests an idle section.
 */
#include "ui/WindowContextFixture.h"

#include "core/AppPrefs.h"
#include "launching/CoreResolver.h"
#include "launching/RetroArchVersionProbe.h"
#include "platform/RetroArchPaths.h"
#include "services/GeminiConfig.h"
#include "support/FakeSecretStore.h"
#include "ui/Icons.h"
#include "ui/install/RetroArchInstallSheet.h"
#include "ui/settings/SettingsGeminiSection.h"
#include "ui/settings/SettingsGeminiState.h"
#include "ui/settings/SettingsRetroArchSection.h"
#include "ui/settings/SettingsRetroArchState.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Gives every test an empty host window with a layout and one version probe. place() puts a
// section into the host, part() and text() read its children back, and fakeRetroArch() supplies
// programs to ask for a version.
class SettingsSectionsTest : public WindowContextFixture {
  protected:
    // The context has to exist before a test builds a section, since each section takes it in its
    // constructor. The layout is what place() adds to, so it must be there before the first
    // place().
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        makeContext();
        host.resize(760, 400);
        new QVBoxLayout(&host);
    }
    void TearDown() override
    {
        // The sections belong to the window; it goes before the context they refer to.
        delete host.layout();
        // The host is a member, so its own destructor would delete the sections only after the
        // base TearDown has run. The list is a separate copy, so deleting a child does not disturb
        // the loop. Only direct children are taken, because each one deletes its own descendants
        // and a deeper pointer would then dangle.
        for (QWidget* child : host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete child;
        WindowContextFixture::TearDown();
    }

    // Adding the widget to the layout makes the host its parent, so the caller gets the pointer
    // back for use and must not delete it. The template keeps the concrete section type for the
    // caller.
    template <typename Section> Section* place(Section* section)
    {
        host.layout()->addWidget(section);
        host.show();
        // A child added to a shown window shows once the queued events run.
        drainEvents();
        return section;
    }

    // A stand-in for RetroArch that names the version; a rewrite gets a later modification time.
    QString fakeRetroArch(const QString& version)
    {
        // The path is the same on each call, so a second call replaces the program instead of
        // adding another: after 1.14.0 and then 1.15.0, one file is left and it answers 1.15.0.
        const QString file = dir.filePath(QStringLiteral("bin/retroarch"));
        QDir().mkpath(dir.filePath(QStringLiteral("bin")));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QStringLiteral("#!/bin/sh\necho 'RetroArch: Frontend for libretro -- v%1 -- abc --'\n")
                      .arg(version)
                      .toUtf8());
        // Without the execute bit the script could not be started as a program.
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
        // The counter moves the requested time on with each call: 10 seconds ahead for the first,
        // 20 for the second. Two rewrites in quick succession therefore ask for clearly different
        // times. The call needs an open file, so it comes before the file object goes out of
        // scope.
        EXPECT_TRUE(out.setFileTime(QDateTime::currentDateTime().addSecs(++rewrites * 10),
                                    QFileDevice::FileModificationTime));
        return file;
    }

    // The name and the widget type must both match. A miss records a failure with the name and the
    // test goes on, so the caller then holds a null pointer.
    template <typename T> static T* part(QWidget& parent, const char* name)
    {
        T* found = parent.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString text(QWidget& parent, const char* name) { return part<QLabel>(parent, name)->text(); }

    // Members are destroyed in reverse order, which means the probe goes before the host. The
    // sections were given the probe's address, so they must be gone by then; TearDown sees to
    // that.
    QWidget host;
    // The time one program gets to answer. The test that holds a program back on purpose builds
    // its own probe with a longer limit.
    RetroArchVersionProbe probe{1500ms};
    int rewrites = 0;
};

// Types into both fields one key at a time and reads the preference after each key, with no save
// step between. Each field must write to its own key only on its own edits.
TEST_F(SettingsSectionsTest, RetroArchFieldsStoreEveryEditAndAnEmptiedFieldStoresNothingButEmpty)
{
    // Stored before the section is built, so the cores field has to pick it up during
    // construction; no refresh follows. The program path is left unset to show the other start, an
    // empty field with its placeholder.
    AppPrefs::setValue(CoreResolver::coresDirKey, QStringLiteral("/opt/cores"));
    auto* section = place(new SettingsRetroArchSection(*context, &host, &probe));
    auto* exec = part<QLineEdit>(*section, "retroArchExecPath");
    auto* cores = part<QLineEdit>(*section, "retroArchCoresDir");
    EXPECT_EQ(exec->text(), QString());
    EXPECT_EQ(exec->placeholderText(), SettingsRetroArchState::execPathPlaceholder());
    EXPECT_EQ(cores->text(), QStringLiteral("/opt/cores"));
    EXPECT_EQ(cores->placeholderText(), localizedText(QStringLiteral("optional_cores_placeholder")));

    struct Case {
        QLineEdit* field;
        QString key;
    };
    for (const Case& c : {Case{exec, CoreResolver::execPathKey}, Case{cores, CoreResolver::coresDirKey}}) {
        c.field->setFocus();
        // With the old text selected, the first key replaces it. The cores field goes from
        // "/opt/cores" to "/a", then "/" and then empty as the two backspaces follow.
        c.field->selectAll();
        QTest::keyClicks(c.field, QStringLiteral("/a"));
        EXPECT_EQ(AppPrefs::string(c.key), QStringLiteral("/a")) << c.key.toStdString();
        QTest::keyClick(c.field, Qt::Key_Backspace);
        EXPECT_EQ(AppPrefs::string(c.key), QStringLiteral("/")) << c.key.toStdString();
        QTest::keyClick(c.field, Qt::Key_Backspace);
        // A missing value and an empty one both compare equal to QString(), so the text alone
        // cannot tell them apart. This check shows that the key is still there and holds an empty
        // string.
        EXPECT_TRUE(AppPrefs::contains(c.key)) << c.key.toStdString();
        EXPECT_EQ(AppPrefs::string(c.key), QString()) << c.key.toStdString();
    }
}

// An empty program field shows the program a launch will use: Zorvane's own copy once installed,
// else the first system program found, else Zorvane's own copy again (the launch installs it).
TEST_F(SettingsSectionsTest, TheEmptyProgramFieldShowsTheProgramThatWillBeUsed)
{
    // The order is the priority, and the tables below refer to these paths by index: 0 is the own
    // copy, 1 and 2 are the system programs.
    const QStringList defaults{dir.filePath(QStringLiteral("own/AppRun")),
                               dir.filePath(QStringLiteral("usr/retroarch")),
                               dir.filePath(QStringLiteral("local/retroarch"))};
    // Present lists the indexes of the files that exist, shown the index that must win. With 1 and
    // 2 present the earlier one, 1, is expected; with nothing present the answer falls back to 0
    // although that file is missing.
    const struct {
        QList<int> present;
        int shown;
    } cases[] = {{{}, 0}, {{2}, 2}, {{1, 2}, 1}, {{0, 1}, 0}};
    for (const auto& c : cases) {
        for (int i = 0; i < defaults.size(); ++i) {
            // Every path is cleared first, so nothing is left over from the case before: the file
            // at index 2, made for the third case, must be gone when the fourth expects only 0 and
            // 1.
            QFile::remove(defaults[i]);
            if (c.present.contains(i)) {
                QDir().mkpath(QFileInfo(defaults[i]).path());
                QFile file(defaults[i]);
                // Opening for writing is enough to create the file. It stays empty and gets no
                // execute bit, so in these cases the choice rests on the file being there.
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }
        EXPECT_EQ(SettingsRetroArchState::defaultExecutable(defaults), defaults[c.shown]) << c.shown;
    }

    // Zorvane's copy installed: the field names it, once the window looks again.
    auto* section = place(new SettingsRetroArchSection(*context, &host, &probe));
    auto* exec = part<QLineEdit>(*section, "retroArchExecPath");
    const QString own = RetroArchPaths::installedExecutable();
    QDir().mkpath(QFileInfo(own).path());
    QFile installed(own);
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.close();
    section->refresh();
    EXPECT_EQ(exec->placeholderText(), own);
    screenshot(*section, QStringLiteral("settings-retroarch-own-copy"));
}

// Takes the version line through its three states in one section: empty before any answer, a
// version, and not detected.
TEST_F(SettingsSectionsTest, TheVersionLineFollowsTheProgramAndTheFooterNamesTheCoreFolders)
{
    auto* section = place(new SettingsRetroArchSection(*context, &host, &probe));
    EXPECT_EQ(text(*section, "retroArchVersion"), QString()) << "nothing is claimed before an answer";

    // The program field names the first candidate.
    const QString real = fakeRetroArch(QStringLiteral("1.14.0"));
    auto* exec = part<QLineEdit>(*section, "retroArchExecPath");
    exec->setFocus();
    // Typing the path and pressing Return must be enough to get the version asked for, as no
    // refresh is called here.
    QTest::keyClicks(exec, real);
    QTest::keyClick(exec, Qt::Key_Return);
    const QString installed =
        localizedText(QStringLiteral("retroarch_installed_version_format"), {QStringLiteral("1.14.0")});
    EXPECT_TRUE(processEventsUntil([&] { return text(*section, "retroArchVersion") == installed; }))
        << text(*section, "retroArchVersion").toStdString();

    // One that gives no version.
    const QString silent = dir.filePath(QStringLiteral("bin/silent"));
    QFile out(silent);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The script runs and ends without printing anything. The line has to change to "not detected"
    // and must not keep the 1.14.0 of the program before it.
    out.write("#!/bin/sh\n");
    out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
    out.close();
    // Written past the field, as if changed elsewhere. The refresh then has to do two things: load
    // the new path into the field and ask that program for its version.
    context->preferences.setValue(CoreResolver::execPathKey, silent);
    section->refresh();
    EXPECT_EQ(exec->text(), silent) << "refresh reads the field again";
    EXPECT_TRUE(processEventsUntil([&] {
        return text(*section, "retroArchVersion") == localizedText(QStringLiteral("retroarch_not_detected"));
    })) << text(*section, "retroArchVersion").toStdString();

    const QString footer = text(*section, "sectionFooter");
    EXPECT_TRUE(footer.contains(RetroArchPaths::systemCoresDir())) << footer.toStdString();
    EXPECT_TRUE(footer.contains(RetroArchPaths::coresDir())) << footer.toStdString();
    screenshot(host, QStringLiteral("settings-retroarch-section"));
}

// Covers the whole round of an update: a known version, the sheet opened from the button, a newer
// program on disk, and the version line catching up when the sheet closes.
TEST_F(SettingsSectionsTest, TheUpdateButtonOpensTheInstallSheetOverTheWindowAndItsCloseProbesAgain)
{
    AppPrefs::setValue(CoreResolver::execPathKey, fakeRetroArch(QStringLiteral("1.14.0")));
    auto* section = place(new SettingsRetroArchSection(*context, &host, &probe));
    section->refresh();
    const auto versionShown = [&](const QString& version) {
        return processEventsUntil([&] {
            return text(*section, "retroArchVersion") ==
                   localizedText(QStringLiteral("retroarch_installed_version_format"), {version});
        });
    };
    ASSERT_TRUE(versionShown(QStringLiteral("1.14.0")));

    QTest::mouseClick(part<QPushButton>(*section, "retroArchUpdate"), Qt::LeftButton);
    // Searched from the host, since the sheet belongs to the window handed to the section and not
    // to the section itself.
    auto* sheet = host.findChild<RetroArchInstallSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), &host);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->model()->target(), RetroArchInstallTarget::updateRetroArch());

    // Stands for an update that ran while the sheet was open. The stored path stays as it was and
    // only the file behind it changes, so an answer remembered for the path alone would still say
    // 1.14.0.
    fakeRetroArch(QStringLiteral("1.15.0"));
    // The sheet is dismissed, not accepted, and the test calls no refresh. The new question must
    // come from the closing itself, whatever the sheet's result.
    sheet->reject();
    EXPECT_TRUE(versionShown(QStringLiteral("1.15.0")));
}

// Sends two requests whose answers come back in the opposite order. The first program waits for a
// file, the second answers at once, and the late first answer must change neither the version nor
// the signal count.
TEST_F(SettingsSectionsTest, AVersionAnswerThatANewerRequestOvertookIsDropped)
{
    // The first program answers only once the test lets it.
    const QString go = dir.filePath(QStringLiteral("go"));
    const QString done = dir.filePath(QStringLiteral("done"));
    const QString slow = dir.filePath(QStringLiteral("bin/slow"));
    QDir().mkpath(dir.filePath(QStringLiteral("bin")));
    QFile out(slow);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The script looks for the first file every 10 milliseconds, prints its version and only then
    // creates the second file. Once that second file exists, the outdated answer has been written.
    out.write(QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.01; done\n"
                             "echo '-- v1.0.0 --'\ntouch '%2'\n")
                  .arg(go, done)
                  .toUtf8());
    out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
    out.close();

    // Long enough that the held program is never stopped for being slow.
    RetroArchVersionProbe patient(30s);
    // Works on the state without any widget, so the count below sees its signals directly. The
    // probe is declared first and therefore outlives the state.
    SettingsRetroArchState state(context->preferences, context->localization, patient);
    int changes = 0;
    QObject::connect(&state, &SettingsRetroArchState::versionChanged, [&] { ++changes; });
    state.setExecPath(slow);
    state.probeVersion();
    state.setExecPath(fakeRetroArch(QStringLiteral("1.14.0")));
    state.probeVersion();
    // The first program is still held here, as its file has not been written, so a known version
    // can only be the second one's.
    ASSERT_TRUE(processEventsUntil([&] { return state.versionKnown(); }));
    EXPECT_EQ(state.version(), QStringLiteral("1.14.0"));

    FileTree::write(go, "");
    ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(done); }));
    // The script is past its output, but the answer still has to travel through the event loop.
    // Handling those events gives a wrongly accepted 1.0.0 the chance to show.
    drainEvents();
    EXPECT_EQ(state.version(), QStringLiteral("1.14.0"));
    // The one change is the arrival of 1.14.0. A second would mean that the dropped answer was
    // still announced.
    EXPECT_EQ(changes, 1);
}

TEST_F(SettingsSectionsTest, SectionsRetitleWithTheLanguage)
{
    auto* retroArch = place(new SettingsRetroArchSection(*context, &host, &probe));
    auto* gemini = place(new SettingsGeminiSection(*context, &host));
    // The sections are already built and shown in the starting language. Nothing refreshes or
    // rebuilds them afterwards, so they must change their own texts when the language does.
    context->localization.setCurrentLanguage(SupportedLanguage::it);
    EXPECT_EQ(part<QPushButton>(*retroArch, "retroArchUpdate")->text(),
              QStringLiteral("Installa l'ultima versione…"));
    EXPECT_EQ(part<QPushButton>(*gemini, "geminiSave")->text(), QStringLiteral("Salva chiave"));
    EXPECT_EQ(text(*gemini, "sectionHeader"), QStringLiteral("Gemini AI"));
    EXPECT_EQ(text(*gemini, "geminiKeyState"), QStringLiteral("Nessuna chiave API memorizzata"));
    EXPECT_EQ(text(*retroArch, "retroArchCoresLabel"), QStringLiteral("Cartella dei core"));
}

// Starts each test with a Gemini section that has finished its first look at an empty keyring,
// with the field and both buttons at hand.
class SettingsGeminiTest : public SettingsSectionsTest {
  protected:
    void SetUp() override
    {
        SettingsSectionsTest::SetUp();
        section = place(new SettingsGeminiSection(*context, &host));
        section->refresh();
        drain();
        field = part<QLineEdit>(*section, "geminiKeyField");
        save = part<QPushButton>(*section, "geminiSave");
        remove = part<QPushButton>(*section, "geminiRemove");
    }
    // Has to follow every refresh or click before a result is read. It waits for the running
    // keyring work first, then handles the events that are still queued.
    void drain() const
    {
        EXPECT_TRUE(processEventsUntil([&] { return !section->state().busy(); }));
        drainEvents();
    }
    void type(const QString& typed) const
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
    }
    // Asks the fake store directly, so the tests compare what was really kept with what the
    // section claims. No value means there is no entry, which is different from an empty key.
    std::optional<QString> stored() const
    {
        return keyring.value(GeminiConfig::secretService, GeminiConfig::apiKeyName);
    }
    // A hidden line counts as no message, whatever text it may still hold.
    QString status() const
    {
        const auto* line = part<QLabel>(*section, "geminiStatus");
        return line->isVisible() ? line->text() : QString();
    }

    // As a member it exists before SetUp builds the section, and it outlasts the section, which
    // TearDown deletes.
    FakeSecretStore keyring;
    SettingsGeminiSection* section = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* save = nullptr;
    QPushButton* remove = nullptr;
};

// Follows one key through its life: blank input refused, a padded key saved, then the key removed.
// The remove button and the state label must follow each step.
TEST_F(SettingsGeminiTest, ABlankKeyCannotBeSavedAndATypedOneIsSavedTrimmedAndCleared)
{
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(remove->isVisible());
    EXPECT_EQ(status(), QString());
    type(QStringLiteral("   "));
    EXPECT_FALSE(save->isEnabled());
    // Set through the state, because a Tab or Return pressed in a line edit moves the focus or
    // submits and puts no character in.
    section->state().setInput(QStringLiteral(" \n\t "));
    EXPECT_FALSE(save->isEnabled());

    // A key pasted with blanks and a line break around it.
    section->state().setInput(QStringLiteral(" key \n"));
    EXPECT_EQ(field->text(), section->state().input());
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    drain();
    // The blanks and the line break around the key are cut before storing: " key \n" is kept as
    // "key".
    EXPECT_EQ(stored(), QStringLiteral("key"));
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(remove->isVisible());
    EXPECT_EQ(status(), localizedText(QStringLiteral("gemini_key_saved")));
    EXPECT_EQ(text(*section, "geminiKeyState"), localizedText(QStringLiteral("gemini_key_configured")));
    screenshot(host, QStringLiteral("settings-gemini-key-configured"));

    QTest::mouseClick(remove, Qt::LeftButton);
    drain();
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_FALSE(remove->isVisible());
    EXPECT_EQ(status(), localizedText(QStringLiteral("gemini_key_removed")));
    EXPECT_EQ(text(*section, "geminiKeyState"), localizedText(QStringLiteral("gemini_key_not_configured")));
}

// Runs each way a change can fail against a stored key "old", which must survive all of them. A
// refused save and a refused removal have their own messages, and a missing keyring has one
// message for both.
TEST_F(SettingsGeminiTest, AFailedChangeSaysSoAndAMissingKeyringIsNamed)
{
    const QString refused = QStringLiteral("Keyring error: refused");
    struct Case {
        const char* name;
        bool removal;
        std::function<void(FakeSecretStore&)> breakStore;
        QString status;
        std::optional<QString> storedAfter;
    };
    const QList<Case> cases = {
        {"save refused", false,
         [&](FakeSecretStore& s) { s.failNextWrite(SecretStore::Outcome::failure(refused)); },
         localizedText(QStringLiteral("gemini_key_save_failed")), QStringLiteral("old")},
        {"save without keyring", false, [](FakeSecretStore& s) { s.keyringPresent = false; },
         localizedText(QStringLiteral("keyring_unavailable")), QStringLiteral("old")},
        {"removal refused", true,
         [&](FakeSecretStore& s) { s.failNextRemove(SecretStore::Outcome::failure(refused)); },
         localizedText(QStringLiteral("gemini_key_remove_failed"), {refused}), QStringLiteral("old")},
        {"removal without keyring", true, [](FakeSecretStore& s) { s.keyringPresent = false; },
         localizedText(QStringLiteral("keyring_unavailable")), QStringLiteral("old")},
    };
    for (const Case& c : cases) {
        // Undoes the missing keyring of the case before, so the old key can be put in place and
        // read again.
        keyring.keyringPresent = true;
        keyring.values.insert({GeminiConfig::secretService, GeminiConfig::apiKeyName}, QStringLiteral("old"));
        section->refresh();
        drain();
        // The removal cases click this button, and its being visible shows that the section has
        // noticed the stored key.
        ASSERT_TRUE(remove->isVisible()) << c.name;
        // Broken only after the refresh is done, so it is the change that fails and not the
        // reading before it.
        c.breakStore(keyring);
        if (c.removal) {
            QTest::mouseClick(remove, Qt::LeftButton);
        } else {
            // The second save may find "new" still in the field from the first. The helper selects
            // everything before typing, so the field ends as "new" and not "newnew".
            type(QStringLiteral("new"));
            QTest::mouseClick(save, Qt::LeftButton);
        }
        drain();
        EXPECT_EQ(status(), c.status) << c.name;
        EXPECT_NE(status(), localizedText(QStringLiteral("gemini_key_removed"))) << c.name;
        EXPECT_EQ(stored(), c.storedAfter) << c.name;
        if (!c.removal) {
            EXPECT_EQ(field->text(), QStringLiteral("new")) << c.name << ": the typed key stays";
        }
    }
}

TEST_F(SettingsGeminiTest, AStoredKeyShowsAsConfiguredWithoutEverFillingTheFieldOrReadingPerPaint)
{
    keyring.values.insert({GeminiConfig::secretService, GeminiConfig::apiKeyName}, QStringLiteral("secret"));
    // This section stands beside the fixture's one in the same host. The lookups below start from
    // it, because both hold children with the same object names.
    auto* reopened = place(new SettingsGeminiSection(*context, &host));
    reopened->refresh();
    ASSERT_TRUE(processEventsUntil([&] { return reopened->state().keyStored(); }));
    EXPECT_EQ(part<QLineEdit>(*reopened, "geminiKeyField")->text(), QString());
    EXPECT_TRUE(part<QPushButton>(*reopened, "geminiRemove")->isVisible());
    EXPECT_EQ(text(*reopened, "geminiKeyState"), localizedText(QStringLiteral("gemini_key_configured")));

    // Counted after the stored key has been seen, so the opening read is already included. The
    // grab and the repaint both draw the section at once, and a label that asked the keyring while
    // painting would raise the number.
    const int reads = keyring.reads;
    reopened->grab();
    reopened->repaint();
    drainEvents();
    EXPECT_EQ(keyring.reads, reads);
}

TEST_F(SettingsSectionsTest, TheWindowsSymbolsAreBundled)
{
    auto* row = new QHBoxLayout;
    for (const char* name : {"folder.badge.plus", "magnifyingglass.circle", "person.badge.key.fill",
                             "arrow.down.circle", "checkmark.circle.fill", "xmark.circle.fill"}) {
        EXPECT_TRUE(Icons::exists(QLatin1String(name))) << name;
        // The existence check above is the real test; the labels are there for the picture.
        row->addWidget(Icons::label(QLatin1String(name), QColor(), 48, &host));
    }
    // The layout was created as a vertical box in SetUp, so the cast holds. It is needed because a
    // plain QLayout has no way to add a nested layout, and adding the row also hands over its
    // ownership.
    static_cast<QVBoxLayout*>(host.layout())->addLayout(row);
    host.resize(400, 80);
    host.show();
    screenshot(host, QStringLiteral("settings-symbols"));
}

} // namespace
