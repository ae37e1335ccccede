/*
 * Builds the first-run screens on demand and hands each one the shared prompts, audio and delay.
 * The prompts and the audio player are held by reference and must outlive this factory.
 */
#include "ui/setup/SetupScreens.h"

#include "ui/setup/DisclaimerSheet.h"
#include "ui/setup/InitialConfigurationScreen.h"
#include "ui/setup/InitialConfigurationState.h"
#include "ui/setup/WelcomeScreen.h"

SetupScreens::SetupScreens(ModalPrompts& prompts, AudioPlayer& audio, FlowDelay delay)
    : m_prompts(prompts), m_audio(audio), m_delay(std::move(delay))
{
}

RoutedPage* SetupScreens::makeConfiguration(AppContext& context, WindowPresenter& presenter,
                                            std::function<void()> close)
{
    // m_delay is passed without a move, so the factory still has it for the next screen.
    auto* screen = new InitialConfigurationScreen(context, presenter, m_prompts, m_delay);
    // With the screen as context, the close callback is dropped when the screen is destroyed.
    QObject::connect(&screen->state(), &InitialConfigurationState::closed, screen, std::move(close));
    return screen;
}

RoutedPage* SetupScreens::makeWelcome(AppContext& context, WindowPresenter& presenter)
{
    return new WelcomeScreen(context, presenter, m_prompts, m_audio, m_delay);
}

QDialog* SetupScreens::makeDisclaimer(AppContext& context, std::function<void()> quit, QWidget* parent)
{
    return new DisclaimerSheet(context, std::move(quit), parent);
}
