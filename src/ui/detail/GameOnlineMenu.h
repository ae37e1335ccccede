#pragma once

#include <QWidget>

class GameOnlineActions;
class LocalizationManager;
class QMenu;
class QToolButton;
class Spinner;
class WindowPresenter;

// The online-actions menu at the end of the detail panel's action row. Its confirmation and its
// Wikidata result are sheets of the window's presenter.
class GameOnlineMenu : public QWidget {
    Q_OBJECT
  public:
    inline static const QString confirmationSheetId = QStringLiteral("redownloadAllMedia");
    inline static const QString resultSheetId = QStringLiteral("wikidataSingleResult");

    GameOnlineMenu(GameOnlineActions& actions, const LocalizationManager& localization,
                   WindowPresenter& presenter, QWidget* parent = nullptr);

    QToolButton* button() const { return m_button; }
    QMenu* menu() const { return m_menu; }
    QMenu* regionMenu() const { return m_regions; }

    void retranslate();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void showRunning();

    GameOnlineActions& m_actions;
    const LocalizationManager& m_localization;
    WindowPresenter& m_presenter;
    QToolButton* m_button;
    Spinner* m_spinner;
    QMenu* m_menu;
    QMenu* m_regions;
};
