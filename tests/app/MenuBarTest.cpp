/*
 * Drives the application's menu bar through its actions and reads the effect in the presenter, the
 * preferences, the library, or the prompts, opened URLs and counts the fixture records. Menus and
 * items are looked up by object name, so the lookups hold in whatever language the titles are. A
 * test starts either without a ROM root, on the configuration screen, or with a library of two
 * games. Where an item's work runs through the event loop, the test drains events or waits before
 * it reads the result.
 */
#include "AppShellFixture.h"

#include "app/AppMenuBar.h"
#include "app/AppSheets.h"
#include "app/MetadataCommands.h"
#include "core/AccentColorOption.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "launching/RetroArchLauncher.h"
#include "platform/AppPaths.h"
#include "support/QStringPrinter.h"
#include "support/StdoutCapture.h"
#include "ui/WindowPresenter.h"
#include "ui/help/HelpPages.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindowState.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

namespace {

// Pairs the object name of a Help item with the id of the sheet it opens. The order matters: the
// frontend test reads its array of state flags with the same index.
const QPair<QString, QString> helpPages[] = {
    {QStringLiteral("setup_guide"), HelpPages::setupGuide},
    {QStringLiteral("library_structure_guide"), HelpPages::libraryStructureGuide},
    {QStringLiteral("support_privacy_title"), HelpPages::supportPrivacy},
};

class MenuBarTest : public AppShellFixture {
  protected:
    // The application on its configuration screen: no ROM root, no games.
    void startEmpty()
    {
        makeController();
        startAndSettle();
        ASSERT_EQ(route(), RouterState::Route::configuration);
    }
    QMenu* menu(const QString& name) { return window().menuBar()->findChild<QMenu*>(name); }
    QAction* item(const QString& name)
    {
        // The search covers submenus too, because findChildren() descends through the whole tree.
        // The result is null when no item has the name, and the last match when several do.
        QAction* found = nullptr;
        for (QMenu* each : window().menuBar()->findChildren<QMenu*>())
            for (QAction* action : each->actions())
                if (action->objectName() == name)
                    found = action;
        return found;
    }
    QList<QAction*> allItems()
    {
        // An action that opens a submenu is left out, but the submenu's own actions are collected,
        // since findChildren() returns that menu as well.
        QList<QAction*> all;
        for (QMenu* each : window().menuBar()->findChildren<QMenu*>())
            for (QAction* action : each->actions())
                if (!action->isSeparator() && !action->menu())
                    all.append(action);
        return all;
    }
    // What the menu shows: an "&" of the text is doubled in the title.
    static QString shown(const QAction* action) { return QString(action->text()).replace("&&", "&"); }
    // The menu as it is about to open, with what it works out then.
    void open(const QString& name)
    {
        QMenu* opened = menu(name);
        ASSERT_TRUE(opened) << name.toStdString();
        // Emitting the signal by hand runs the slots that refresh the menu without putting it on
        // screen, so enabled states can be read right afterwards.
        emit opened->aboutToShow();
    }
    // Each Help item opens its page, which closes again.
    void eachHelpItemShowsItsPage()
    {
        for (const auto& [key, page] : helpPages) {
            SCOPED_TRACE(key.toStdString());
            // The item is triggered directly, so this helper works on any screen the test has
            // brought up, with no sheet open at the start.
            item(key)->trigger();
            drainEvents();
            ASSERT_EQ(sheet(), page);
            window().presenter().currentDialog()->reject();
            drainEvents();
            EXPECT_FALSE(sheet());
        }
    }
    void screenshotMenu(const QString& name)
    {
        QMenu* shownMenu = menu(name);
        // popup() returns at once, where exec() would block until the menu closes; the drain then
        // lets the menu be laid out and painted before the picture is taken.
        shownMenu->popup(window().mapToGlobal(QPoint(20, 20)));
        drainEvents();
        screenshot(*shownMenu, QStringLiteral("menu-") + name);
        shownMenu->hide();
        drainEvents();
    }
    // A second ROM root beside the first, holding the given ROMs.
    QString otherRoot(const QStringList& roms)
    {
        // The folder name is fixed, so a second call within one test would add its ROMs to the
        // same root.
        const QString root = dir.filePath(QStringLiteral("other"));
        QDir().mkpath(root);
        for (const QString& rom : roms)
            FileTree::write(root + QLatin1Char('/') + rom, "rom");
        return root;
    }
};

} // namespace

TEST_F(MenuBarTest, TheMenusAreThereInEveryStateAndFollowTheLanguage)
{
    startEmpty();
    QStringList titles;
    for (QAction* top : window().menuBar()->actions())
        titles << top->text();
    EXPECT_EQ(titles, (QStringList{"Zorvane", "Library", "Diagnostics", "Metadata", "Help"}));
    const QList<QAction*> items = allItems();
    // More than one item under this name would make item() ambiguous, so the entry must be there
    // exactly once.
    EXPECT_EQ(std::count_if(items.cbegin(), items.cend(),
                            [](const QAction* a) { return a->objectName() == QStringLiteral("about_app"); }),
              1);
    // The raw text holds a doubled ampersand, as the loop below accepts no single one: "Support &&
    // Privacy" is shown as "Support & Privacy", while a text such as "&Help" would fail there.
    EXPECT_EQ(shown(item(QStringLiteral("support_privacy_title"))), "Support & Privacy");
    // No title carries a mnemonic that would take an Alt shortcut.
    for (QAction* each : items)
        EXPECT_FALSE(QString(each->text()).remove("&&").contains(QLatin1Char('&')))
            << each->text().toStdString();
    EXPECT_EQ(controller->menus().checkForUpdates().text(), "Check for Updates…");

    const struct {
        SupportedLanguage language;
        const char* update;
        const char* diagnostics;
        const char* verify;
    } languages[] = {
        {SupportedLanguage::de, "Nach Updates suchen…", "Diagnose", "BIOS-Dateien prüfen…"},
        {SupportedLanguage::fr, "Rechercher des mises à jour…", "Diagnostic", "Vérifier les fichiers BIOS…"},
        {SupportedLanguage::it, "Cerca aggiornamenti…", "Diagnostica", "Verifica file BIOS…"},
        {SupportedLanguage::es, "Buscar actualizaciones…", "Diagnóstico", "Verificar archivos BIOS…"},
    };
    // The language is switched on the running application, so the texts must change in the
    // existing menus, without a restart.
    for (const auto& c : languages) {
        controller->context().localization.setLanguage(c.language);
        EXPECT_EQ(controller->menus().checkForUpdates().text(), c.update);
        EXPECT_EQ(menu(QStringLiteral("menu_diagnostics"))->title(), c.diagnostics);
        EXPECT_EQ(item(QStringLiteral("verify_bios"))->text(), c.verify);
        // The accent colours keep their one set of titles.
        EXPECT_EQ(item(QStringLiteral("accent_blue"))->text(), "Blu");
    }
    // The loop ended on Spanish, so these last checks read the Spanish titles and check marks.
    EXPECT_EQ(menu(QStringLiteral("menu_metadata"))->title(), "Metadatos");
    EXPECT_EQ(item(QStringLiteral("language_es"))->text(), "🇪🇸 Español");
    EXPECT_TRUE(item(QStringLiteral("language_es"))->isChecked());
    EXPECT_FALSE(item(QStringLiteral("language_en"))->isChecked());
}

TEST_F(MenuBarTest, AMissingTextShowsItsKey)
{
    const QTemporaryDir empty;
    // The manager reads an empty folder and so has no texts at all. It is put in place before the
    // start, so that the menus are built from it; the one it replaces is handed back and deleted
    // here.
    delete LocalizationManager::replaceShared(new LocalizationManager(empty.path(), {QStringLiteral("en")}));
    startEmpty();
    EXPECT_EQ(menu(QStringLiteral("menu_library"))->title(), "menu_library");
    EXPECT_EQ(item(QStringLiteral("verify_bios"))->text(), "verify_bios");
    EXPECT_EQ(item(QStringLiteral("open_covers_folder"))->text(), "open_covers_folder");
    // This item still shows its English text with no texts loaded, unlike the three above, which
    // fall back to their keys.
    EXPECT_EQ(controller->menus().checkForUpdates().text(), "Check for Updates…");
}

TEST_F(MenuBarTest, ChoosingALanguageSwitchesOnlyToAnotherOne)
{
    startEmpty();
    LocalizationManager& localization = controller->context().localization;
    QSignalSpy switched(&localization, &LocalizationManager::currentLanguageChanged);
    // English is already current. Triggering a checked item could clear its mark, so the mark is
    // tested as well as the missing signal.
    item(QStringLiteral("language_en"))->trigger();
    EXPECT_EQ(switched.count(), 0);
    EXPECT_TRUE(item(QStringLiteral("language_en"))->isChecked());
    item(QStringLiteral("language_de"))->trigger();
    EXPECT_EQ(switched.count(), 1);
    EXPECT_EQ(localization.currentLanguage(), SupportedLanguage::de);
    EXPECT_EQ(AppPrefs::string(LocalizationManager::preferenceKey), "de");
    EXPECT_EQ(menu(QStringLiteral("menu_library"))->title(), "Bibliothek");
    // Goes through the five codes to see that the new language is marked and the marks of the
    // other four are off.
    for (const QString code : {"en", "it", "fr", "es", "de"})
        EXPECT_EQ(item(QStringLiteral("language_") + code)->isChecked(), code == QStringLiteral("de"));
}

TEST_F(MenuBarTest, TheAccentItemCheckedIsTheStoredOneAndNoneForAnUnknownValue)
{
    // An absent value and an unknown one differ: with nothing stored cyan is checked, with an
    // unknown value no item is. The match is exact, so "Blue" checks nothing although "blue" names
    // an item.
    const struct {
        const char* stored;  // nullptr: nothing stored
        const char* checked; // nullptr: none
    } cases[] = {
        {nullptr, "cyan"}, {"green", "green"}, {"pink", "pink"}, {" Magenta", nullptr}, {"Blue", nullptr}};
    startEmpty();
    Preferences& preferences = controller->context().preferences;
    for (const auto& c : cases) {
        if (c.stored)
            preferences.setValue(AccentColor::preferenceKey, QString::fromUtf8(c.stored));
        else
            preferences.remove(AccentColor::preferenceKey);
        // Collects the marks of the whole submenu, so a mark left over from the previous case
        // fails the comparison too.
        QStringList checked;
        for (QAction* accent : menu(QStringLiteral("accent_color"))->actions())
            if (accent->isChecked())
                checked << accent->objectName();
        EXPECT_EQ(checked, c.checked ? QStringList{QStringLiteral("accent_") + QString::fromUtf8(c.checked)}
                                     : QStringList{})
            << (c.stored ? c.stored : "absent");
    }
    QStringList titles;
    for (QAction* accent : menu(QStringLiteral("accent_color"))->actions())
        titles << accent->text();
    EXPECT_EQ(titles, (QStringList{"Cyan", "Blu", "Viola", "Arancione", "Verde", "Rosso", "Rosa"}));

    item(QStringLiteral("accent_red"))->trigger();
    EXPECT_EQ(AppPrefs::string(AccentColor::preferenceKey), "red");
    EXPECT_TRUE(item(QStringLiteral("accent_red"))->isChecked());
    EXPECT_FALSE(item(QStringLiteral("accent_cyan"))->isChecked());
    // The preference and the check marks are read straight after the trigger, the window's palette
    // after the events have run.
    drainEvents();
    EXPECT_EQ(window().palette().color(QPalette::Highlight),
              QColor(QRgb(AccentColor::rgb(AccentColorOption::red))));
}

TEST_F(MenuBarTest, EveryShortcutTriggersItsItemFromTheWindow)
{
    startEmpty();
    QMap<QString, QString> shortcuts;
    for (QAction* each : allItems()) {
        if (each->shortcut().isEmpty())
            continue;
        shortcuts.insert(each->objectName(), each->shortcut().toString());
        // With this context a shortcut works from whichever window of the application is active,
        // which matters once Ctrl+, has opened the settings window.
        EXPECT_EQ(each->shortcutContext(), Qt::ApplicationShortcut) << each->objectName().toStdString();
    }
    // The whole map is compared, so a shortcut that is added, lost or changed on any item fails
    // here.
    EXPECT_EQ(shortcuts, (QMap<QString, QString>{{"settings", "Ctrl+,"},
                                                 {"quit_app", "Ctrl+Q"},
                                                 {"scan_roms", "Ctrl+R"},
                                                 {"open_covers_folder", "Alt+Shift+O"},
                                                 {"open_video_folder", "Alt+Shift+V"},
                                                 {"open_thumbs_folder", "Alt+Shift+T"},
                                                 {"open_app_support", "Ctrl+Shift+M"}}));
    for (QAction* each : allItems()) {
        if (each->shortcut().isEmpty())
            continue;
        QSignalSpy triggered(each, &QAction::triggered);
        // Index 0 is the first key combination of the sequence, and the emptiness check above
        // makes sure there is one. It is split into key and modifiers to be pressed like a user's
        // input.
        const QKeyCombination combination = each->shortcut()[0];
        press(combination.key(), combination.keyboardModifiers());
        drainEvents();
        EXPECT_EQ(triggered.count(), 1) << each->objectName().toStdString();
    }
    // Ctrl+Q is pressed along with the others. The fixture counts the quit instead of ending the
    // process, so the loop goes on to the remaining items.
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(controller->openWindow(AppController::settingsWindow)->isVisible());
    EXPECT_EQ(prompts->alertRequests.size(), 3); // the three media folders, with no ROM root
}

TEST_F(MenuBarTest, QuitDuringAGameHidesTheWindowUntilTheGameEnds)
{
    startEmpty();
    // Makes the application believe a game is running, so quitting has to be put off.
    gameRunning = true;
    controller->menus().quit().trigger();
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(window().isHidden());
    // The flag drops before the event is posted, so that whatever answers the event finds no game
    // running and can finish the quit.
    gameRunning = false;
    AppEventBus::post(AppEvent::retroArchDidTerminate);
    drainEvents();
    EXPECT_EQ(quits, 1);
}

TEST_F(MenuBarTest, EachDiagnosticsItemOpensItsSheet)
{
    startEmpty();
    const QPair<QString, QString> rows[] = {
        {QStringLiteral("verify_bios"), AppSheets::biosStatus},
        {QStringLiteral("diagnose_retroarch"), AppSheets::retroArchDiagnostics},
        {QStringLiteral("diagnose_overlays"), AppSheets::overlayDiagnostics},
        {QStringLiteral("repair_bookmarks_cache"), AppSheets::bookmarkRepair}};
    // Every diagnostics sheet has its row now.
    open(QStringLiteral("menu_diagnostics"));
    // Looks at the sheets the application registered itself, before the loop further down
    // registers the ids anew.
    for (const auto& [key, id] : rows)
        EXPECT_TRUE(item(key)->isEnabled()) << key.toStdString();
    screenshotMenu(QStringLiteral("menu_diagnostics"));

    for (const auto& [key, id] : rows) {
        // Each id is registered again with a plain dialog, so the loop tests which id an item
        // presents and not what the real sheet contains.
        window().presenter().registerSheet(id,
                                           [](QWidget* parent, const QVariant&) {
                                               auto* dialog = new QDialog(parent);
                                               dialog->resize(200, 100);
                                               return dialog;
                                           },
                                           {});
        open(QStringLiteral("menu_diagnostics"));
        EXPECT_TRUE(item(key)->isEnabled()) << key.toStdString();
        item(key)->trigger();
        drainEvents();
        EXPECT_EQ(sheet(), id);
        window().presenter().currentDialog()->reject();
        drainEvents();
    }
}

TEST_F(MenuBarTest, ResettingShortGamesIsOfferedWhileAGameWasPlayedUnderTenMinutes)
{
    // The item is enabled when a game was opened at least once and its play time is below 600
    // seconds. So 1 opening with 599 seconds enables it and 600 does not; a missing time with 3
    // openings counts as short, while 0 openings with 10 seconds do not count as played.
    const struct {
        std::optional<qint64> opened;
        std::optional<qint64> seconds;
        bool enabled;
    } cases[] = {
        {1, 599, true},
        {1, 600, false},
        {3, std::nullopt, true},
        {0, 10, false},
        {std::nullopt, std::nullopt, false},
        {2, 0, true},
    };
    startWithGames();
    open(QStringLiteral("menu_diagnostics"));
    QAction* reset = item(QStringLiteral("reset_under_10min"));
    // No game has been played yet, so there is nothing short to reset, while the item that resets
    // all is enabled from the start.
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("reset_all"))->isEnabled());
    for (const auto& c : cases) {
        // Each round changes a copy of the same game and writes it back; the other game stays
        // unplayed, so this one alone decides the result.
        Game played = library().games().first();
        played.openCount = c.opened;
        played.totalPlayTimeSeconds = c.seconds;
        library().update(played);
        // The enabled state is worked out when the menu is about to open, so it has to be opened
        // again after each update.
        open(QStringLiteral("menu_diagnostics"));
        EXPECT_EQ(reset->isEnabled(), c.enabled) << c.opened.value_or(-1) << " " << c.seconds.value_or(-1);
    }
    int asked = 0;
    const ObservationToken observing =
        AppEventBus::observe(AppEvent::resetStatsUnderTenMinutes, [&asked](const QVariantMap&) { ++asked; });
    // The last case, 2 openings with 0 seconds, left the item enabled. That is needed here,
    // because a disabled QAction ignores trigger().
    reset->trigger();
    EXPECT_EQ(asked, 1);
}

// Each Help item shows its page on every screen: on the first ones, where a new user looks for
// help, as on the frontend, which follows the page in its own state.
TEST_F(MenuBarTest, HelpItemsShowTheirPageOnTheConfigurationScreen)
{
    startEmpty();
    eachHelpItemShowsItsPage();
}

TEST_F(MenuBarTest, HelpItemsShowTheirPageOnTheWelcomeScreenAndTheFrontend)
{
    startWithGames();
    eachHelpItemShowsItsPage();

    enterFrontend();
    // On the frontend the open page is also recorded as a flag in this state, which must follow
    // the sheet both when it opens and when it closes.
    MainWindowState& state =
        static_cast<ContentView*>(controller->page(RouterState::Route::frontend))->state();
    // In the same order as helpPages, since both are read with one index.
    const MainWindowState::Sheet flags[] = {MainWindowState::Sheet::setupGuide,
                                            MainWindowState::Sheet::libraryStructureGuide,
                                            MainWindowState::Sheet::supportPrivacy};
    for (int index = 0; index < 3; ++index) {
        const auto& [key, page] = helpPages[index];
        SCOPED_TRACE(key.toStdString());
        // The second round shows that closing really reset the flag: one left set would hide a new
        // request for the same page.
        for (int round = 0; round < 2; ++round) {
            item(key)->trigger();
            drainEvents();
            ASSERT_EQ(sheet(), page);
            EXPECT_TRUE(state.isShowing(flags[index]));
            if (index == 0 && round == 0)
                screenshot(*window().presenter().currentDialog(), QStringLiteral("menu-help-setup-guide"));
            window().presenter().currentDialog()->reject();
            drainEvents();
            EXPECT_FALSE(sheet());
            EXPECT_FALSE(state.isShowing(flags[index]));
        }
    }
}

TEST_F(MenuBarTest, ChangingTheRomFolder)
{
    startWithGames();
    // Sets the bookmark to the current root, so that the declined case can show it was left alone.
    AppPrefs::setValue(SecurityScopedBookmarkManager::romRootBookmarkKey, roms());
    int rootChanges = 0;
    const ObservationToken observing = AppEventBus::observe(
        AppEvent::romRootDidChange, [&rootChanges](const QVariantMap&) { ++rootChanges; });
    // Returns once the question was asked, when there is one.
    const auto change = [this](int questions) {
        controller->menus().changeRomFolder().trigger();
        // The count is the total of questions since the start of the test, not those of this call,
        // hence 0, 1 and 2 in the three calls. With 0 the wait ends at once.
        ASSERT_TRUE(processEventsUntil([&] { return prompts->alertRequests.size() == questions; }));
        drainEvents();
    };
    // These are lambdas and not values, so the stored preference is read afresh at each check.
    const auto root = [] { return AppPrefs::string(AppPrefs::romRootKey); };
    const auto bookmark = [] { return AppPrefs::string(SecurityScopedBookmarkManager::romRootBookmarkKey); };

    // Cancelled: nothing changes.
    prompts->folderReply.reset();
    change(0);
    EXPECT_EQ(prompts->folderRequests.size(), 1);
    EXPECT_EQ(root(), roms());
    EXPECT_EQ(scansFinished, 0);

    // Declined: the old root and bookmark stay, and nothing is scanned or announced.
    const QString other = otherRoot({QStringLiteral("SNES/Zelda.sfc"), QStringLiteral("SNES/Metroid.sfc")});
    prompts->folderReply = other;
    // The reply is the index of the button: 1 declines here and 0 accepts further down.
    prompts->alertReply = 1;
    change(1);
    ASSERT_EQ(prompts->alertRequests.size(), 1);
    EXPECT_EQ(root(), roms());
    EXPECT_EQ(bookmark(), roms());
    EXPECT_EQ(scansFinished, 0);
    EXPECT_EQ(rootChanges, 0);

    // Accepted: the new root is scanned once.
    prompts->alertReply = 0;
    change(2);
    // Waiting also for the scan in progress to end gives a second, unwanted scan time to be
    // counted before the exact check for 1.
    ASSERT_TRUE(
        processEventsUntil([this] { return scansFinished >= 1 && !library().isScanningInProgress(); }));
    drainEvents();
    EXPECT_EQ(scansFinished, 1);
    EXPECT_EQ(root(), other);
    QStringList titles;
    for (const Game& each : library().games())
        titles << each.titolo;
    EXPECT_TRUE(titles.contains("Metroid") && titles.contains("Zelda")) << titles.join(", ").toStdString();
}

TEST_F(MenuBarTest, AFolderWithoutROMsIsTakenWithoutAskingAndAChoiceDuringAScanIsStillScanned)
{
    startWithGames();
    // A system folder without ROMs.
    const QString empty = dir.filePath(QStringLiteral("empty"));
    // The system folder makes this look like a ROM root, yet it holds no file to import, so there
    // is nothing to ask about.
    QDir().mkpath(empty + QStringLiteral("/SNES"));
    prompts->folderReply = empty;
    controller->menus().changeRomFolder().trigger();
    ASSERT_TRUE(
        processEventsUntil([this] { return scansFinished >= 1 && !library().isScanningInProgress(); }));
    drainEvents();
    EXPECT_TRUE(prompts->alertRequests.isEmpty());
    EXPECT_EQ(AppPrefs::string(AppPrefs::romRootKey), empty);
    EXPECT_EQ(scansFinished, 1);

    // A scan of the old root held at its start: the root chosen meanwhile is scanned after it.
    scansFinished = 0;
    // The gate is closed before the scan starts, and a waiting count above 0 proves the scan has
    // arrived there. From then on the new folder is chosen while the old scan is surely under way.
    gate->closed = true;
    library().invalidateCache();
    // The task starts running when called and is not awaited, so the test goes on while the scan
    // hangs at the gate.
    QCoro::Task<> held = library().scanROMsAsync();
    ASSERT_TRUE(processEventsUntil([this] { return gate->waiting > 0; }));
    prompts->folderReply = otherRoot({QStringLiteral("Megadrive/Streets.md")});
    prompts->alertReply = 0;
    controller->menus().changeRomFolder().trigger();
    // The empty folder raised no question, so the one counted here belongs to the second choice.
    ASSERT_TRUE(processEventsUntil([this] { return prompts->alertRequests.size() == 1; }));
    drainEvents();
    gate->open();
    // Two scans must finish, the held one and the one for the new root; the count was set back to
    // 0 above, so the earlier scan is not included.
    ASSERT_TRUE(
        processEventsUntil([this] { return scansFinished >= 2 && !library().isScanningInProgress(); }));
    drainEvents();
    QStringList titles;
    for (const Game& each : library().games())
        titles << each.titolo;
    EXPECT_TRUE(titles.contains("Streets")) << titles.join(", ").toStdString();
}

TEST_F(MenuBarTest, MediaFoldersOpenOnlyWhenTheyAreFolders)
{
    startEmpty();
    MetadataCommands& metadata = controller->menus().metadata();
    // Without a ROM root there is no covers folder to open: one alert appears and no URL goes to
    // the opener.
    item(QStringLiteral("open_covers_folder"))->trigger();
    ASSERT_EQ(prompts->alertRequests.size(), 1);
    EXPECT_EQ(prompts->alertRequests[0].messageText, "Error");
    EXPECT_EQ(prompts->alertRequests[0].buttons, QStringList{"OK"});
    EXPECT_TRUE(opener->opened.isEmpty());

    // Builds the three cases under the root: Videos is a real folder, Covers a plain file, and
    // Thumbs a link whose target is a script. Just Videos may reach the opener.
    configureRoot();
    QDir().mkpath(roms() + QStringLiteral("/Videos"));
    FileTree::write(roms() + QStringLiteral("/Covers"), "not a folder");
    FileTree::write(dir.filePath(QStringLiteral("elsewhere.sh")), "#!/bin/sh\n");
    QFile::link(dir.filePath(QStringLiteral("elsewhere.sh")), roms() + QStringLiteral("/Thumbs"));
    StdoutCapture console;
    for (const QString& folder :
         {MetadataCommands::coversFolder, MetadataCommands::thumbsFolder, MetadataCommands::videosFolder})
        metadata.openMediaFolder(folder);
    const QString lines = QString::fromUtf8(console.text());
    EXPECT_EQ(opener->opened, QList<QUrl>{QUrl::fromLocalFile(QDir(roms()).canonicalPath() + "/Videos")});
    EXPECT_TRUE(lines.contains("📁 Opened Covers folder: " + roms() + "/Covers")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("📁 Opened Thumbs folder: " + roms() + "/Thumbs"));
    // Still the one alert from the start of the test: a path that is not a folder is passed over
    // without a message.
    EXPECT_EQ(prompts->alertRequests.size(), 1);

    // The application-support folder is made when it is missing.
    opener->opened.clear();
    // Removes the folder with its contents, so the checks below prove that the item makes it again
    // before opening it.
    QDir(AppPaths::appSupportPath()).removeRecursively();
    item(QStringLiteral("open_app_support"))->trigger();
    EXPECT_TRUE(QFileInfo(AppPaths::appSupportPath()).isDir());
    EXPECT_EQ(opener->opened, QList<QUrl>{QUrl::fromLocalFile(AppPaths::appSupportPath())});
}

TEST_F(MenuBarTest, TheRescanAsksFirstAndTheLoggingItemFlipsItsPreference)
{
    startWithGames();
    // The manifest must be on disk first, or finding it after the cancelled question would not
    // show that it was kept.
    ASSERT_TRUE(processEventsUntil([this] { return QFile::exists(manifestPath()); }));
    prompts->alertReply = 1;
    item(QStringLiteral("rescan_refresh_metadata"))->trigger();
    drainEvents();
    ASSERT_EQ(prompts->alertRequests.size(), 1);
    // The order of the buttons gives the replies their meaning: index 0 restores, index 1 cancels.
    EXPECT_EQ(prompts->alertRequests[0].buttons, (QStringList{"Restore", "Cancel"}));
    EXPECT_TRUE(QFile::exists(manifestPath()));
    EXPECT_FALSE(library().isScanningInProgress());
    EXPECT_EQ(scansFinished, 0);

    prompts->alertReply = 0;
    item(QStringLiteral("rescan_refresh_metadata"))->trigger();
    ASSERT_TRUE(
        processEventsUntil([this] { return scansFinished >= 1 && !library().isScanningInProgress(); }));
    EXPECT_EQ(library().games().size(), 2);

    QAction& logging = controller->menus().metadata().debugLogging();
    EXPECT_FALSE(logging.isChecked());
    for (const bool expected : {true, false}) {
        logging.trigger();
        // The default passed is the opposite of the expected value, so a preference that was never
        // written fails the check instead of matching by chance.
        EXPECT_EQ(AppPrefs::boolean(RetroArchLauncher::enableLogKey, !expected), expected);
        EXPECT_EQ(logging.isChecked(), expected);
    }
}

TEST_F(MenuBarTest, TheMenusOnScreen)
{
    startWithGames();
    // Set through the preferences and not by the item, so the final check shows that the check
    // mark follows a change made elsewhere.
    controller->context().preferences.setValue(RetroArchLauncher::enableLogKey, true);
    for (const QString& name : {QStringLiteral("menu_app"), QStringLiteral("menu_library"),
                                QStringLiteral("menu_metadata"), QStringLiteral("menu_help")})
        screenshotMenu(name);
    EXPECT_TRUE(controller->menus().metadata().debugLogging().isChecked());
}
