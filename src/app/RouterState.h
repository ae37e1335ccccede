#pragma once

#include <QObject>

#include <optional>

// Decides what the main window shows: a spinner until the start-up has decided, then the
// configuration screen, the welcome screen or the frontend.
class RouterState : public QObject {
    Q_OBJECT
  public:
    enum class Route { deciding, configuration, welcome, frontend };
    Q_ENUM(Route)

    struct Inputs {
        std::optional<bool> isFirstLaunch; // absent: not decided yet
        bool needsConfiguration = false;
        bool isInFrontend = false;
        // Whether the frontend has at least one system to list.
        bool frontendHasSystems = true;
    };
    static Route routeFor(const Inputs& inputs);

    explicit RouterState(QObject* parent = nullptr);

    Route route() const { return routeFor(m_inputs); }
    const Inputs& inputs() const { return m_inputs; }
    bool showingInitialConfiguration() const { return m_showingInitialConfiguration; }

    // The start-up found no ROM root or no games: the configuration screen.
    void needConfiguration();
    // The start-up loaded games: the welcome screen (or the frontend when it is on).
    void libraryReady();
    void setInFrontend(bool inFrontend);
    void setFrontendHasSystems(bool hasSystems);
    // The configuration screen's "is presented" flag. Its change from true to false (the
    // screen closed itself) leaves the configuration for the welcome screen.
    void setShowingInitialConfiguration(bool showing);

  signals:
    void routeChanged(RouterState::Route route);
    // The configuration screen closed itself.
    void configurationClosed();

  private:
    void update(const Inputs& inputs);

    Inputs m_inputs;
    bool m_showingInitialConfiguration = false;
};
