#pragma once

#include <QWidget>

class GameLibraryManager;
class LocalizationManager;
class QLabel;
class QListWidget;

// The frontend's content for now: the systems of the library and its number of games.
class LibrarySummaryView : public QWidget {
    Q_OBJECT
  public:
    LibrarySummaryView(GameLibraryManager& library, LocalizationManager& localization,
                       QWidget* parent = nullptr);

  private:
    void refresh();

    GameLibraryManager& m_library;
    LocalizationManager& m_localization;
    QLabel* m_count;
    QListWidget* m_systems;
};
