#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class ModalPrompts;
class QAction;
class QMenu;
class QMenuBar;
class UrlOpener;
struct AppContext;

// The metadata menu: the media folders and the application-support folder opened on the
// desktop, the online updates asked of the main window, reloading and rescanning the library,
// the Wikidata sheet and RetroArch's debug logging.
class MetadataCommands : public QObject {
    Q_OBJECT
  public:
    inline static const QString coversFolder = QStringLiteral("Covers");
    inline static const QString videosFolder = QStringLiteral("Videos");
    inline static const QString thumbsFolder = QStringLiteral("Thumbs");

    MetadataCommands(QMenuBar& bar, AppContext& context, ModalPrompts& prompts, UrlOpener& opener);

    QMenu& menu() { return *m_menu; }
    QAction& debugLogging() { return *m_debugLogging; }

    // Opens the ROM root's media folder of that name, when it is a folder.
    void openMediaFolder(const QString& name);
    void openAppSupport();
    // Asks first; then the cache manifest goes and the library is scanned afresh.
    void rescanWithFreshMetadata();
    void flipDebugLogging();

  private:
    void retitle();
    QAction* addItem(const QString& key);

    AppContext& m_context;
    ModalPrompts& m_prompts;
    UrlOpener& m_opener;
    QMenu* m_menu;
    QAction* m_debugLogging = nullptr;
    QList<QPair<QAction*, QString>> m_titled;
};
