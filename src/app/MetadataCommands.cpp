/*
 * Fills the metadata menu and carries out its commands: opening media folders under the ROM root,
 * posting events for online updates, reloading or rescanning the library, and switching
 * RetroArch's debug logging. Each item is made by addItem, which records its text key so that
 * retitle can set the text at construction and after a language change. The logging item mirrors a
 * stored preference, which is the one source of its check mark. Library work is started as a
 * coroutine and not waited for, so the menu returns at once.
 */
#include "app/MetadataCommands.h"

#include "app/MenuBarRules.h"
#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "launching/RetroArchLauncher.h"
#include "library/GameLibraryManager.h"
#include "platform/ModalPrompts.h"
#include "services/UrlOpener.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

namespace {

QString openedLine(const QString& folder)
{
    if (folder == MetadataCommands::coversFolder)
        return QStringLiteral("📁 Opened Covers folder: ");
    if (folder == MetadataCommands::videosFolder)
        return QStringLiteral("📁 Opened Videos folder: ");
    // Whatever is neither covers nor videos gets the thumbs text, so a new media folder needs its
    // own branch above.
    return QStringLiteral("📁 Opened Thumbs folder: ");
}

} // namespace

MetadataCommands::MetadataCommands(QMenuBar& bar, AppContext& context, ModalPrompts& prompts,
                                   UrlOpener& opener)
    : QObject(&bar), m_context(context), m_prompts(prompts), m_opener(opener)
{
    // The menu's own title is set directly in retitle, because m_titled holds only actions.
    m_menu = bar.addMenu(QString());
    m_menu->setObjectName(QStringLiteral("menu_metadata"));

    const struct {
        const char* key;
        QKeySequence shortcut;
        QString folder;
    } folders[] = {
        {"open_covers_folder", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_O), coversFolder},
        {"open_video_folder", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_V), videosFolder},
        {"open_thumbs_folder", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_T), thumbsFolder},
    };
    for (const auto& item : folders) {
        QAction* action = addItem(QString::fromLatin1(item.key));
        action->setShortcut(item.shortcut);
        // The folder name is copied, since the table lives only as long as the constructor.
        connect(action, &QAction::triggered, this, [this, folder = item.folder] { openMediaFolder(folder); });
    }
    QAction* support = addItem(QStringLiteral("open_app_support"));
    support->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    connect(support, &QAction::triggered, this, &MetadataCommands::openAppSupport);
    // Covers the items added so far, which are the ones with shortcuts; those added below have
    // none. Application context lets the shortcuts work while another of the application's windows
    // is active.
    for (QAction* action : m_menu->actions())
        action->setShortcutContext(Qt::ApplicationShortcut);
    m_menu->addSeparator();

    const QPair<const char*, QString> events[] = {
        {"update_covers_online", AppEvent::updateCoversOnline},
        {"update_thumbs_online", AppEvent::updateThumbsOnline},
        {"update_videos_online", AppEvent::updateVideosOnline},
    };
    for (const auto& [key, event] : events)
        connect(addItem(QString::fromLatin1(key)), &QAction::triggered, this,
                [name = event] { AppEventBus::post(name); });
    m_menu->addSeparator();

    connect(addItem(QStringLiteral("reload_metadata")), &QAction::triggered, this, [this] {
        QCoro::Task<> loading = m_context.library.loadUnifiedLibraryAsync();
        Q_UNUSED(loading); // runs to its end on its own
    });
    connect(addItem(QStringLiteral("rescan_refresh_metadata")), &QAction::triggered, this,
            &MetadataCommands::rescanWithFreshMetadata);
    connect(addItem(QStringLiteral("wikidata_enrich_menu")), &QAction::triggered, this,
            [] { AppEventBus::post(AppEvent::showWikidataEnrich); });
    m_debugLogging = addItem(QStringLiteral("retroarch_debug_logging"));
    m_debugLogging->setCheckable(true);
    m_debugLogging->setChecked(m_context.preferences.boolean(RetroArchLauncher::enableLogKey, false));
    connect(m_debugLogging, &QAction::triggered, this, &MetadataCommands::flipDebugLogging);
    // Keeps the mark right when the preference is changed elsewhere. setChecked does not emit
    // triggered, so this cannot set off flipDebugLogging and loop.
    connect(&m_context.preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == RetroArchLauncher::enableLogKey)
            m_debugLogging->setChecked(m_context.preferences.boolean(RetroArchLauncher::enableLogKey, false));
    });

    connect(&m_context.localization, &LocalizationManager::currentLanguageChanged, this,
            &MetadataCommands::retitle);
    retitle();
}

QAction* MetadataCommands::addItem(const QString& key)
{
    QAction* action = m_menu->addAction(QString());
    action->setObjectName(key);
    m_titled.append({action, key});
    return action;
}

void MetadataCommands::retitle()
{
    const LocalizationManager& strings = m_context.localization;
    m_menu->setTitle(MenuBarRules::menuText(strings.localized(QStringLiteral("menu_metadata"))));
    for (const auto& [action, key] : std::as_const(m_titled))
        action->setText(MenuBarRules::menuText(strings.localized(key)));
}

void MetadataCommands::openMediaFolder(const QString& name)
{
    const std::optional<QString> root = m_context.preferences.string(AppPrefs::romRootKey);
    // A root of nothing but spaces counts as not set. Stopping here matters because QDir treats an
    // empty path as the current directory, and the folder would then be sought there.
    if (!root || root->trimmed().isEmpty()) {
        const LocalizationManager& strings = m_context.localization;
        m_prompts.showAlert({strings.localized(QStringLiteral("error")),
                             strings.localized(QStringLiteral("rom_path_not_configured")),
                             {QStringLiteral("OK")}});
        return;
    }
    const QString path = QDir(*root).filePath(name);
    // Only a folder goes to the desktop: a file (or a link to one) in the ROM tree would be run
    // by whatever handles its type.
    const QFileInfo target(QFileInfo(path).canonicalFilePath());
    // canonicalFilePath resolves links and is empty for a path that does not exist, so a missing
    // folder opens nothing, while a link to a folder opens the folder it leads to.
    if (!target.filePath().isEmpty() && target.isDir())
        m_opener.open(QUrl::fromLocalFile(target.filePath()));
    consoleLine(openedLine(name) + path);
}

void MetadataCommands::openAppSupport()
{
    const QString path = AppPrefs::appSupportDirectory();
    m_opener.open(QUrl::fromLocalFile(path));
    consoleLine(QStringLiteral("📁 Opened Application Support: ") + path);
}

void MetadataCommands::rescanWithFreshMetadata()
{
    const LocalizationManager& strings = m_context.localization;
    const int answer = m_prompts.showAlert(
        {strings.localized(QStringLiteral("restore_metadata_from_bundle_confirm_title")),
         strings.localized(QStringLiteral("restore_metadata_from_bundle_confirm_message")),
         {strings.localized(QStringLiteral("restore")), strings.localized(QStringLiteral("cancel"))}});
    // The answer is the position of the chosen button: 0 is restore and 1 is cancel. Anything but
    // 0 leaves the library and its cache untouched.
    if (answer != 0)
        return;
    // The cache has to be invalidated before the scan starts, so that the scan does not begin with
    // the old one still valid.
    m_context.library.invalidateCache();
    QCoro::Task<> scanning = m_context.library.scanROMsAsync();
    Q_UNUSED(scanning); // runs to its end on its own
}

void MetadataCommands::flipDebugLogging()
{
    // Starts from the stored value and not from the item's mark, which Qt has already flipped by
    // the time triggered arrives. With nothing stored it reads false, so the first choice writes
    // true and checks the item.
    const bool enabled = m_context.preferences.boolean(RetroArchLauncher::enableLogKey, false);
    m_context.preferences.setValue(RetroArchLauncher::enableLogKey, !enabled);
    m_debugLogging->setChecked(!enabled);
}
