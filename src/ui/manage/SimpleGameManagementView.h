#pragma once

#include "ui/manage/GameItemRowState.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class AddNewGameView;
class FileSystem;
class GameItemRowDelegate;
class GameLibraryManager;
class GameManagementModel;
class GameManagementState;
class LocalizationManager;
class QLabel;
class QLayout;
class QLineEdit;
class QListView;
class QMessageBox;
class QPushButton;

// The game management window, a sheet of the main window: every game of the library in one list
// with a title filter, rows edited in place, delete after a confirmation, the add-game form, a
// rescan and an explicit save. Its own dialogs open over it.
class SimpleGameManagementView : public QDialog {
    Q_OBJECT
  public:
    inline static const QString sheetId = QStringLiteral("gameManagement");
    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 600;
    // Between the header's title, game count and Close.
    static constexpr int headerSpacing = 12;

    // `files` is where rows rename ROM files.
    SimpleGameManagementView(GameLibraryManager& library, const LocalizationManager& localization,
                             FileSystem& files, QWidget* parent = nullptr);

    GameManagementState& state() const { return *m_state; }
    QListView& list() const { return *m_list; }
    GameItemRowDelegate& rows() const { return *m_delegate; }
    GameManagementModel& model() const { return *m_model; }
    QMessageBox* deleteConfirmation() const;
    AddNewGameView* addGameForm() const;
    // The editor of a row in edit mode, or null.
    QWidget* editorOf(const QUuid& id) const;

  private:
    QLayout* makeHeader();
    QLayout* makeFilterRow();
    void setUpList();
    QLayout* makeActions();
    void connectRows();
    void followState();
    void startEditing(const QUuid& id);
    void endEditing(const QUuid& id);
    void followDeleteConfirmation();
    void followAddGame();

    const LocalizationManager& m_localization;
    GameManagementState* m_state;
    GameManagementModel* m_model;
    GameItemRowDelegate* m_delegate;
    QListView* m_list;
    QLineEdit* m_search;
    QPushButton* m_clear;
    QLabel* m_count;
    QPushButton* m_scan;
    QPointer<QMessageBox> m_confirmation;
    QPointer<AddNewGameView> m_addGame;
};
