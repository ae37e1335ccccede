#pragma once

#include "ui/settings/SettingsSectionFrame.h"

struct AppContext;
class QLabel;
class QLineEdit;
class QPushButton;
class RetroArchVersionProbe;
class SettingsRetroArchState;

// The settings window's RetroArch group: the executable and cores-folder fields, the installed
// version and the update button, which opens the install sheet over this window.
class SettingsRetroArchSection : public SettingsSectionFrame {
    Q_OBJECT
  public:
    // Without a probe the shared one answers.
    explicit SettingsRetroArchSection(AppContext& context, QWidget* parent = nullptr,
                                      RetroArchVersionProbe* probe = nullptr);

    SettingsRetroArchState& state() const { return *m_state; }

  public slots:
    void refresh();

  private:
    void retitle();
    void showFields();
    void openUpdater();

    AppContext& m_context;
    SettingsRetroArchState* m_state;
    QLabel* m_execLabel;
    QLineEdit* m_execPath;
    QLabel* m_coresLabel;
    QLineEdit* m_coresDir;
    QLabel* m_updateLabel;
    QLabel* m_version;
    QPushButton* m_update;
};
