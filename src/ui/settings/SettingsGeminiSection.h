#pragma once

#include "ui/settings/SettingsSectionFrame.h"

struct AppContext;
class QLabel;
class QLineEdit;
class QPushButton;
class SettingsGeminiState;

// The settings window's Gemini group: a masked key field, save and remove, the key state and the
// result of the last change.
class SettingsGeminiSection : public SettingsSectionFrame {
    Q_OBJECT
  public:
    explicit SettingsGeminiSection(AppContext& context, QWidget* parent = nullptr);

    SettingsGeminiState& state() const { return *m_state; }

  public slots:
    void refresh();

  private:
    void retitle();
    void showState();

    AppContext& m_context;
    SettingsGeminiState* m_state;
    QLineEdit* m_key;
    QPushButton* m_save;
    QPushButton* m_remove;
    QLabel* m_keyIcon;
    QLabel* m_keyState;
    QLabel* m_status;
};
