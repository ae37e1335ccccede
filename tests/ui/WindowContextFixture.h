#pragma once

#include "library/GameLibraryManager.h"
#include "services/UpdateService.h"
#include "support/ShellFixture.h"
#include "ui/AppContext.h"
#include "ui/Preferences.h"
#include "ui/input/GameControllerManager.h"

#include <memory>

// A library over the shell's folders and the context a window of the program takes.
class WindowContextFixture : public ShellFixture {
  protected:
    // Call after the ROM root is set up.
    void makeContext()
    {
        library = std::make_unique<GameLibraryManager>(libraryEnvironment());
        context = std::make_unique<AppContext>(AppContext{
            *library, LocalizationManager::shared(), preferences, updates, controller, [] { return false; }});
    }
    void TearDown() override
    {
        context.reset();
        library.reset();
        ShellFixture::TearDown();
    }

    Preferences preferences;
    NoUpdateService updates;
    GameControllerManager controller;
    std::unique_ptr<GameLibraryManager> library;
    std::unique_ptr<AppContext> context;
};
