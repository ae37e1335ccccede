#pragma once

#include "ui/setup/FlowDelay.h"

#include <QPointer>
#include <QWidget>

struct AppContext;
class FirstScanOverlay;
class ModalPrompts;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ScrapeOptionsPage;
class SettingsGeminiSection;
class SettingsRetroArchSection;
class SettingsSectionFrame;
class SettingsState;
class Spinner;
class WindowPresenter;

// The settings window: one form of sections (library, metadata and media, RetroArch, Gemini,
// about) with a close button, and the scrape options as a second page with a way back. Its
// alerts are window-modal over it; the first-scan screen covers it after a new ROM root.
class SettingsWindow : public QWidget {
    Q_OBJECT
  public:
    inline static const QString savedAlertId = QStringLiteral("settingsSaved");
    inline static const QString bookmarkFailedAlertId = QStringLiteral("bookmarkSaveFailed");
    static constexpr int minimumWidth = 760;
    static constexpr int minimumHeight = 640;

    SettingsWindow(AppContext& context, ModalPrompts& prompts, FlowDelay delay = realFlowDelay(),
                   QWidget* parent = nullptr);
    ~SettingsWindow() override;

    SettingsState& state() { return *m_state; }
    WindowPresenter& presenter() { return *m_presenter; }
    // The scrape options while their page is shown.
    ScrapeOptionsPage* optionsPage() const;
    FirstScanOverlay* firstScanOverlay() const;

  public slots:
    // Reads the credential rows and every section's state again.
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* makeForm();
    SettingsSectionFrame* makeLibrarySection();
    SettingsSectionFrame* makeMetadataSection();
    SettingsSectionFrame* makeAboutSection();
    void registerAlerts();
    void retitle();
    void showState();
    void openOptions();
    void closeOptions();
    void coverWithFirstScan();

    AppContext& m_context;
    SettingsState* m_state;
    WindowPresenter* m_presenter;
    FlowDelay m_delay;
    QStackedWidget* m_stack;
    QVBoxLayout* m_sections = nullptr;
    QPointer<ScrapeOptionsPage> m_options;
    QPointer<FirstScanOverlay> m_overlay;
    QWidget* m_optionsHolder = nullptr;
    QPushButton* m_back = nullptr;

    QLabel* m_title = nullptr;
    QPushButton* m_close = nullptr;
    SettingsSectionFrame* m_library = nullptr;
    Spinner* m_scanSpinner = nullptr;
    QPushButton* m_scan = nullptr;
    QLabel* m_scanMessage = nullptr;
    QPushButton* m_chooseFolder = nullptr;
    SettingsSectionFrame* m_metadata = nullptr;
    QPushButton* m_optionsLink = nullptr;
    QLabel* m_credentialSymbol = nullptr;
    QLabel* m_credentialText = nullptr;
    QWidget* m_overrideRow = nullptr;
    QLabel* m_overrideText = nullptr;
    SettingsRetroArchSection* m_retroArch = nullptr;
    SettingsGeminiSection* m_gemini = nullptr;
    SettingsSectionFrame* m_about = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_version = nullptr;
    QCheckBox* m_checkUpdates = nullptr;
    QPushButton* m_checkNow = nullptr;
};
