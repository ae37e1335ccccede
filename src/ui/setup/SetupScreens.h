#pragma once

#include "ui/setup/FirstRunScreens.h"
#include "ui/setup/FlowDelay.h"

class AudioPlayer;
class ModalPrompts;

// The first-run screens: the disclaimer sheet, the initial configuration screen and the welcome
// screen.
class SetupScreens : public FirstRunScreens {
  public:
    // `prompts` asks for folders and confirmations; `audio` plays the welcome screen's sounds.
    SetupScreens(ModalPrompts& prompts, AudioPlayer& audio, FlowDelay delay = realFlowDelay());

    RoutedPage* makeConfiguration(AppContext& context, WindowPresenter& presenter,
                                  std::function<void()> close) override;
    RoutedPage* makeWelcome(AppContext& context, WindowPresenter& presenter) override;
    QDialog* makeDisclaimer(AppContext& context, std::function<void()> quit, QWidget* parent) override;

  private:
    ModalPrompts& m_prompts;
    AudioPlayer& m_audio;
    FlowDelay m_delay;
};
