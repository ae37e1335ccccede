#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class MetadataCommands;
class ModalPrompts;
class QAction;
class QMainWindow;
class QMenu;
class UrlOpener;
class WindowPresenter;
struct AppContext;

// The application's menus on the main window's menu bar, present in every routing state and
// retitled when the language changes. Items that post an event or open a sheet do so here; the
// items that open windows or end the application are the controller's to connect.
class AppMenuBar : public QObject {
    Q_OBJECT
  public:
    // `presenter` is the main window's, which shows the diagnostics sheets once they are registered.
    AppMenuBar(QMainWindow& window, AppContext& context, WindowPresenter& presenter, ModalPrompts& prompts,
               UrlOpener& opener);

    QAction& checkForUpdates() { return *m_checkForUpdates; }
    QAction& settings() { return *m_settings; }
    QAction& quit() { return *m_quit; }
    QAction& changeRomFolder() { return *m_changeRomFolder; }
    QAction& scanROMs() { return *m_scanROMs; }
    QAction& padGuide() { return *m_padGuide; }
    QAction& about() { return *m_about; }
    MetadataCommands& metadata() { return *m_metadata; }

  private:
    QMenu* addMenu(const QString& key);
    QAction* addItem(QMenu& menu, const QString& key);
    QAction* addEventItem(QMenu& menu, const QString& key, const QString& event);
    void addLanguages(QMenu& library);
    void addAccents(QMenu& library);
    void addDiagnostics();
    void refreshChecks();
    void refreshDiagnostics();
    void retitle();

    AppContext& m_context;
    WindowPresenter& m_presenter;
    QMainWindow& m_window;
    QMenu* m_app;
    QAction* m_checkForUpdates;
    QAction* m_settings;
    QAction* m_quit;
    QMenu* m_languages = nullptr;
    QMenu* m_accents = nullptr;
    QAction* m_changeRomFolder = nullptr;
    QAction* m_scanROMs = nullptr;
    QMenu* m_diagnostics = nullptr;
    QAction* m_resetUnderTenMinutes = nullptr;
    QList<QPair<QAction*, QString>> m_diagnosticSheets;
    MetadataCommands* m_metadata = nullptr;
    QAction* m_padGuide = nullptr;
    QAction* m_about = nullptr;
    // The menus and items titled by a text key.
    QList<QPair<QMenu*, QString>> m_titledMenus;
    QList<QPair<QAction*, QString>> m_titledItems;
};
