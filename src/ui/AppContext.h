#pragma once

#include "launching/RetroArchLauncher.h"

#include <functional>

class GameControllerManager;
class GameLibraryManager;
class LibraryAISearch;
class LibraryIndexer;
class LocalizationManager;
class Preferences;
class UpdateService;

// The long-lived objects every window works with, handed to each window's constructor.
struct AppContext {
    GameLibraryManager& library;
    LocalizationManager& localization;
    Preferences& preferences;
    UpdateService& updates;
    GameControllerManager& controller;
    // Whether a game runs in RetroArch now.
    std::function<bool()> gameIsRunning;
    // What a RetroArch launch finds and how it waits, read at each launch.
    std::function<RetroArchLauncher::LaunchEnvironment()> launchEnvironment =
        RetroArchLauncher::LaunchEnvironment::current;
    // The library's search index, shared by the frontend pages; each page keeps its own when null.
    LibraryIndexer* indexer = nullptr;
    // The natural-language search of the library; null answers as with no stored key.
    LibraryAISearch* aiSearch = nullptr;
};
