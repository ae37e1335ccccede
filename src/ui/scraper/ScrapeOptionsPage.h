#pragma once

#include "scraper/ScreenScraperMediaKind.h"
#include "scraper/ScreenScraperViewModel.h"

#include <QColor>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GameLibraryManager;
class LocalizationManager;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QPushButton;
class QToolButton;
class ScrapeOptionsState;

// The scrape options as a page: the header, the account panel and, once logged in, the system,
// media and preference choices with the Start button. "Done" asks the host to close it (the
// main window's sheet closes, the settings window goes back). Its alerts and the progress sheet
// open over it as its own children.
class ScrapeOptionsPage : public QWidget {
    Q_OBJECT
  public:
    // Makes the progress sheet over the page for the page's view model; none while there is none.
    using ProgressSheetFactory = std::function<QDialog*(QWidget* parent, ScreenScraperViewModel& model)>;

    ScrapeOptionsPage(GameLibraryManager& library, LocalizationManager& localization,
                      std::optional<ScreenScraperMediaKinds> preset,
                      ProgressSheetFactory makeProgressSheet = {},
                      ScreenScraperViewModel::Environment environment = {}, QWidget* parent = nullptr);
    ~ScrapeOptionsPage() override;

    // The start button's fills, under white text: the ends of its blue-to-purple gradient, and the
    // grey it turns while no download can start.
    static const QColor startBlue;
    static const QColor startPurple;
    static const QColor startDisabled;

    ScrapeOptionsState& state() const { return *m_state; }
    QMessageBox* confirmation() const { return m_confirmation; }
    QMessageBox* errorAlert() const { return m_error; }
    QDialog* progressSheet() const { return m_progress; }
    // The choices below the account are made a turn after the page.
    bool hasOptions() const { return m_start; }

  signals:
    void doneRequested();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void makeOptions();
    QWidget* makeHeader();
    QWidget* makeConsoleSection();
    QWidget* makeMediaSection();
    QWidget* makeAdvancedMedia(QWidget* section);
    QLayout* makeModeSegments(QWidget* section);
    QWidget* makePreferencesSection();
    QWidget* makeStartButton();
    void showConsoles();
    void showOptions();
    void showTexts();
    void showStart();
    void askConfirmation();
    void openProgressSheet();
    void showErrorAlert();

    std::unique_ptr<ScrapeOptionsState> m_state;
    ProgressSheetFactory m_makeProgressSheet;
    LocalizationManager& m_localization;
    bool m_appeared = false;
    QWidget* m_options;
    QComboBox* m_console = nullptr;
    QLabel* m_count = nullptr;
    QCheckBox* m_covers = nullptr;
    QCheckBox* m_logos = nullptr;
    QCheckBox* m_videos = nullptr;
    QToolButton* m_advancedToggle = nullptr;
    QWidget* m_advanced = nullptr;
    QCheckBox* m_screenshots = nullptr;
    QCheckBox* m_fanart = nullptr;
    QCheckBox* m_marquees = nullptr;
    QCheckBox* m_manuals = nullptr;
    QLabel* m_existingTitle = nullptr;
    QPushButton* m_addMissing = nullptr;
    QPushButton* m_replace = nullptr;
    QLabel* m_modeHint = nullptr;
    QCheckBox* m_updateInfo = nullptr;
    QComboBox* m_region = nullptr;
    QComboBox* m_language = nullptr;
    QPushButton* m_start = nullptr;
    QLabel* m_startSubtitle = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QMessageBox> m_error;
    QPointer<QDialog> m_progress;
};
