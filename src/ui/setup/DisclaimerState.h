#pragma once

#include "core/SupportedLanguage.h"

#include <QObject>

#include <functional>

class LocalizationManager;
class Preferences;

// The disclaimer's rules: accepting stores "DISCLAIMER_ACCEPTED" and closes the sheet, exiting
// quits without storing anything, and a language choice applies to the whole program (also when it
// is the current one, so the tables are reloaded).
class DisclaimerState : public QObject {
    Q_OBJECT
  public:
    DisclaimerState(LocalizationManager& localization, Preferences& preferences, std::function<void()> quit,
                    QObject* parent = nullptr);

    SupportedLanguage currentLanguage() const;
    void chooseLanguage(SupportedLanguage language);
    void accept();
    void exit();

  signals:
    void accepted();

  private:
    LocalizationManager& m_localization;
    Preferences& m_preferences;
    std::function<void()> m_quit;
};
