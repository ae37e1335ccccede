/*
 * Builds the main window's menus once, with their translated titles left empty, then keeps texts,
 * check marks and enabled states in step with the language, the preferences and the library. Menus
 * and items named by a text key are put in two lists, and retitle walks those lists at the end of
 * construction and at each language change, finishing with the check marks. A chosen item posts an
 * application event, presents a sheet, writes a setting, or is left for whoever fetches it through
 * an accessor to connect. The Diagnostics menu looks at the registered sheets and the games again
 * whenever it is about to open.
 */
#include "app/AppMenuBar.h"

#include "app/AppSheets.h"
#include "app/MenuBarRules.h"
#include "app/MetadataCommands.h"
#include "core/AccentColorOption.h"
#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"
#include "ui/UpdateCheckTexts.h"
#include "ui/WindowPresenter.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

AppMenuBar::AppMenuBar(QMainWindow& window, AppContext& context, WindowPresenter& presenter,
                       ModalPrompts& prompts, UrlOpener& opener)
    : QObject(&window), m_context(context), m_presenter(presenter), m_window(window)
{
    // This title is fixed, so the menu stays out of m_titledMenus and retitle leaves it alone.
    m_app = window.menuBar()->addMenu(QStringLiteral("Zorvane"));
    m_app->setObjectName(QStringLiteral("menu_app"));
    m_checkForUpdates = m_app->addAction(QString());
    m_checkForUpdates->setObjectName(QStringLiteral("check_for_updates"));
    m_app->addSeparator();
    m_settings = addItem(*m_app, QStringLiteral("settings"));
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // On macOS the role moves the item into the system's application menu. Setting it explicitly
    // keeps Qt from guessing it from the text, which is still empty here and later changes with
    // the language.
    m_settings->setMenuRole(QAction::PreferencesRole);
    m_app->addSeparator();
    m_quit = addItem(*m_app, QStringLiteral("quit_app"));
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setMenuRole(QAction::QuitRole);

    QMenu* library = addMenu(QStringLiteral("menu_library"));
    addLanguages(*library);
    addAccents(*library);
    library->addSeparator();
    addEventItem(*library, QStringLiteral("import_library"), AppEvent::importLibrary);
    addEventItem(*library, QStringLiteral("export_library"), AppEvent::exportLibrary);
    library->addSeparator();
    m_changeRomFolder = addItem(*library, QStringLiteral("change_rom_folder"));
    m_scanROMs = addEventItem(*library, QStringLiteral("scan_roms"), AppEvent::requestManualScan);
    m_scanROMs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    library->addSeparator();
    addEventItem(*library, QStringLiteral("manage_games"), AppEvent::showGameManager);
    addEventItem(*library, QStringLiteral("game_stats_title"), AppEvent::showGameStats);

    addDiagnostics();
    // The order of construction is the order on the bar: this object adds its own menu as it is
    // made, so it has to come after Diagnostics and before Help. The menu bar is its parent and
    // deletes it.
    m_metadata = new MetadataCommands(*window.menuBar(), context, prompts, opener);

    QMenu* help = addMenu(QStringLiteral("menu_help"));
    addEventItem(*help, QStringLiteral("setup_guide"), AppEvent::showSetupGuide);
    addEventItem(*help, QStringLiteral("library_structure_guide"), AppEvent::showLibraryStructureGuide);
    m_padGuide = addItem(*help, QStringLiteral("menu_pad_guide"));
    help->addSeparator();
    addEventItem(*help, QStringLiteral("support_privacy_title"), AppEvent::showSupportPrivacy);
    help->addSeparator();
    m_about = addItem(*help, QStringLiteral("about_app"));
    m_about->setMenuRole(QAction::AboutRole);

    // The search is recursive, so it reaches submenus and the metadata menu too, and it must run
    // after the last item with a shortcut is added. With Qt's default context a shortcut works
    // only while the main window is active; this makes it work from the application's other
    // windows as well.
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (!action->shortcut().isEmpty())
                action->setShortcutContext(Qt::ApplicationShortcut);

    connect(&m_context.localization, &LocalizationManager::currentLanguageChanged, this,
            &AppMenuBar::retitle);
    // The accent can also be changed outside this menu, so the marks follow the stored value.
    // Other keys are ignored.
    connect(&m_context.preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == AccentColor::preferenceKey)
            refreshChecks();
    });
    // Comes last because retitle also reaches m_checkForUpdates, m_languages and m_accents, which
    // must exist by then. Until this call the keyed menus and items have no text.
    retitle();
    refreshDiagnostics();
}

QMenu* AppMenuBar::addMenu(const QString& key)
{
    // The title stays empty until retitle looks up the key. The key doubles as the object name,
    // which gives the menu an identity that does not change with the language.
    QMenu* menu = m_window.menuBar()->addMenu(QString());
    menu->setObjectName(key);
    m_titledMenus.append({menu, key});
    return menu;
}

QAction* AppMenuBar::addItem(QMenu& menu, const QString& key)
{
    QAction* action = menu.addAction(QString());
    action->setObjectName(key);
    m_titledItems.append({action, key});
    return action;
}

QAction* AppMenuBar::addEventItem(QMenu& menu, const QString& key, const QString& event)
{
    QAction* action = addItem(menu, key);
    // The event name is captured by value because the action outlives the caller's argument.
    connect(action, &QAction::triggered, this, [event] { AppEventBus::post(event); });
    return action;
}

void AppMenuBar::addLanguages(QMenu& library)
{
    m_languages = library.addMenu(QString());
    m_languages->setObjectName(QStringLiteral("app_language"));
    // Entered in the list by hand, since addMenu puts menus on the bar and this one is a submenu
    // of the library menu.
    m_titledMenus.append({m_languages, QStringLiteral("app_language")});
    for (const SupportedLanguage language : Language::allCases()) {
        // A language is shown by its flag and its display name, set once here; these items are not
        // in m_titledItems, so retitle does not touch them.
        QAction* action = m_languages->addAction(Language::flag(language) + QLatin1Char(' ') +
                                                 MenuBarRules::menuText(Language::displayName(language)));
        action->setObjectName(QStringLiteral("language_") + Language::rawValue(language));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, language] {
            m_context.localization.setLanguage(language);
            // A choice of the language in use changes nothing, its check included.
            refreshChecks();
        });
    }
}

void AppMenuBar::addAccents(QMenu& library)
{
    m_accents = library.addMenu(QString());
    m_accents->setObjectName(QStringLiteral("accent_color"));
    m_titledMenus.append({m_accents, QStringLiteral("accent_color")});
    for (const AccentColorOption option : AccentColor::allCases()) {
        QAction* action = m_accents->addAction(MenuBarRules::accentTitle(option));
        action->setObjectName(QStringLiteral("accent_") + AccentColor::rawValue(option));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, option] {
            m_context.preferences.setValue(AccentColor::preferenceKey, AccentColor::rawValue(option));
            // Qt flips a checkable item's mark on each click, so choosing the accent already in
            // use would leave it unchecked. Setting the marks again from the stored value restores
            // it.
            refreshChecks();
        });
    }
}

void AppMenuBar::addDiagnostics()
{
    m_diagnostics = addMenu(QStringLiteral("menu_diagnostics"));
    // Pairs of the item's text key and the id of the sheet it opens. The order here is the order
    // in the menu.
    const QPair<QString, QString> sheets[] = {
        {QStringLiteral("verify_bios"), AppSheets::biosStatus},
        {QStringLiteral("diagnose_retroarch"), AppSheets::retroArchDiagnostics},
        {QStringLiteral("diagnose_overlays"), AppSheets::overlayDiagnostics},
        {QStringLiteral("repair_bookmarks_cache"), AppSheets::bookmarkRepair},
    };
    for (const auto& [key, sheet] : sheets) {
        if (sheet == AppSheets::bookmarkRepair)
            m_diagnostics->addSeparator();
        QAction* action = addItem(*m_diagnostics, key);
        m_diagnosticSheets.append({action, sheet});
        // The id is copied into the lambda because the table is a local array that is gone when
        // the item is chosen.
        connect(action, &QAction::triggered, this, [this, id = sheet] { m_presenter.present(id); });
    }
    m_diagnostics->addSeparator();
    addEventItem(*m_diagnostics, QStringLiteral("reset_all"), AppEvent::resetAllStats);
    m_resetUnderTenMinutes = addEventItem(*m_diagnostics, QStringLiteral("reset_under_10min"),
                                          AppEvent::resetStatsUnderTenMinutes);
    // Sheets may be registered and play times may change after construction, so the enabled states
    // are worked out anew just before the menu shows.
    connect(m_diagnostics, &QMenu::aboutToShow, this, &AppMenuBar::refreshDiagnostics);
}

void AppMenuBar::refreshChecks()
{
    const SupportedLanguage current = m_context.localization.currentLanguage();
    // There is no action group, so exclusivity comes from this loop: the item whose object name
    // matches the current raw value is checked and the others are cleared. The prefix must match
    // the one given in addLanguages. setChecked does not emit triggered, so no choice is made
    // again from here.
    for (QAction* action : m_languages->actions())
        action->setChecked(action->objectName() == QStringLiteral("language_") + Language::rawValue(current));
    // With nothing stored the cyan item is checked; with a stored value that no colour has, accent
    // is empty and the loop clears every item.
    const std::optional<AccentColorOption> accent =
        MenuBarRules::checkedAccent(m_context.preferences.string(AccentColor::preferenceKey));
    for (QAction* action : m_accents->actions())
        action->setChecked(accent && action->objectName() ==
                                         QStringLiteral("accent_") + AccentColor::rawValue(*accent));
}

void AppMenuBar::refreshDiagnostics()
{
    // A sheet's item waits for the sheet's own row.
    for (const auto& [action, sheet] : std::as_const(m_diagnosticSheets))
        action->setEnabled(m_presenter.isRegistered(sheet));
    // One matching game is enough: opened once and played for 599 seconds enables the item, 600
    // seconds does not. An empty library disables it.
    m_resetUnderTenMinutes->setEnabled(
        MenuBarRules::hasGamesPlayedUnderTenMinutes(m_context.library.games()));
}

void AppMenuBar::retitle()
{
    const LocalizationManager& strings = m_context.localization;
    for (const auto& [menu, key] : std::as_const(m_titledMenus))
        menu->setTitle(MenuBarRules::menuText(strings.localized(key)));
    for (const auto& [action, key] : std::as_const(m_titledItems))
        action->setText(MenuBarRules::menuText(strings.localized(key)));
    // This text comes from UpdateCheckTexts and not from a text key, so the item is absent from
    // m_titledItems and has to be set separately.
    m_checkForUpdates->setText(UpdateCheckTexts::checkNow(strings.currentLanguage()));
    refreshChecks();
}
