#pragma once

#include <functional>

struct AppContext;
class QDialog;
class QWidget;
class RoutedPage;
class WindowPresenter;

// The screens a new user passes: the disclaimer, the initial configuration and the welcome
// screen. The application shows them; what they look like is up to the implementation.
class FirstRunScreens {
  public:
    FirstRunScreens() = default;
    FirstRunScreens(const FirstRunScreens&) = delete;
    FirstRunScreens& operator=(const FirstRunScreens&) = delete;
    virtual ~FirstRunScreens() = default;

    // The configuration screen. It calls `close` when it closes itself: from its close button,
    // or after a folder was chosen and scanned.
    virtual RoutedPage* makeConfiguration(AppContext& context, WindowPresenter& presenter,
                                          std::function<void()> close) = 0;
    // The welcome screen. Entering the frontend sets the preference "isInFrontend" to true;
    // while it is shown the manual-scan command runs a scan with the scan overlay.
    virtual RoutedPage* makeWelcome(AppContext& context, WindowPresenter& presenter) = 0;
    // The disclaimer sheet. Accepting stores "DISCLAIMER_ACCEPTED" true and closes it; its
    // exit choice calls `quit`. Nothing else closes it.
    virtual QDialog* makeDisclaimer(AppContext& context, std::function<void()> quit, QWidget* parent) = 0;
};
