#pragma once

#include "ui/setup/FirstRunScreens.h"

class ModalPrompts;

// Plain first-run screens: the configuration screen picks a folder and scans it, the welcome
// screen enters the frontend, the disclaimer is accepted or quits.
class PlaceholderFirstRunScreens : public FirstRunScreens {
  public:
    // `prompts` asks for the folder.
    explicit PlaceholderFirstRunScreens(ModalPrompts& prompts) : m_prompts(prompts) {}

    RoutedPage* makeConfiguration(AppContext& context, WindowPresenter& presenter,
                                  std::function<void()> close) override;
    RoutedPage* makeWelcome(AppContext& context, WindowPresenter& presenter) override;
    QDialog* makeDisclaimer(AppContext& context, std::function<void()> quit, QWidget* parent) override;

  private:
    ModalPrompts& m_prompts;
};
