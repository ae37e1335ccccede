/*
 * Passes the sheet's choices on: a language to the localization manager, acceptance to the
 * preferences and then out as a signal, exit to the callback given at construction.
 */
#include "ui/setup/DisclaimerState.h"

#include "core/LocalizationManager.h"
#include "ui/Preferences.h"

DisclaimerState::DisclaimerState(LocalizationManager& localization, Preferences& preferences,
                                 std::function<void()> quit, QObject* parent)
    : QObject(parent), m_localization(localization), m_preferences(preferences), m_quit(std::move(quit))
{
}

SupportedLanguage DisclaimerState::currentLanguage() const
{
    return m_localization.currentLanguage();
}

void DisclaimerState::chooseLanguage(SupportedLanguage language)
{
    m_localization.setCurrentLanguage(language);
}

void DisclaimerState::accept()
{
    // Written before the signal goes out, so listeners run after the store.
    m_preferences.setValue(Preferences::disclaimerAcceptedKey, true);
    emit accepted();
}

void DisclaimerState::exit()
{
    m_quit();
}
