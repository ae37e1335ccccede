#pragma once

#include <QObject>

class LocalizationManager;
class QAction;
class QMainWindow;
class QMenu;

// The application's menus on the main window's menu bar, present in every routing state and
// retitled when the language changes.
class AppMenuBar : public QObject {
    Q_OBJECT
  public:
    AppMenuBar(QMainWindow& window, LocalizationManager& localization);

    QAction& scanROMs() { return *m_scanROMs; }
    QAction& padGuide() { return *m_padGuide; }
    QAction& about() { return *m_about; }

  private:
    void retitle();

    LocalizationManager& m_localization;
    QMenu* m_library;
    QAction* m_scanROMs;
    QMenu* m_help;
    QAction* m_padGuide;
    QAction* m_about;
};
