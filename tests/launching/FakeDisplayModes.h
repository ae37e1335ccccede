#pragma once

// Displays in memory for the refresh switch: a main display, the current mode per display, the
// modes offered, and every mode change asked for.
#include "launching/DisplayRefreshSwitcher.h"

#include <QMap>
#include <QPair>

#include <memory>

struct FakeDisplays {
    std::optional<quint32> mainDisplay = 1;
    QMap<quint32, DisplayMode> current;
    QList<DisplayMode> modes;
    int setModeError = 0;
    QList<QPair<quint32, quint32>> modeChanges; // display, mode id

    static DisplayMode mode(quint32 id, double rate, int width = 1920, int height = 1080, bool usable = true)
    {
        return {id, width, height, width, height, rate, usable};
    }

    // Routes the switcher to these displays until the returned guard ends.
    std::shared_ptr<void> install(const std::shared_ptr<FakeDisplays>& self)
    {
        DisplayRefreshSwitcher::setBackendForTesting([self] { return std::make_unique<Backend>(self); });
        return std::shared_ptr<void>(nullptr,
                                     [](void*) { DisplayRefreshSwitcher::setBackendForTesting({}); });
    }

  private:
    class Backend final : public DisplayModes {
      public:
        explicit Backend(std::shared_ptr<FakeDisplays> displays) : m_displays(std::move(displays)) {}
        std::optional<quint32> mainDisplay() override { return m_displays->mainDisplay; }
        std::optional<DisplayMode> currentMode(quint32 display) override
        {
            if (!m_displays->current.contains(display))
                return std::nullopt;
            return m_displays->current.value(display);
        }
        QList<DisplayMode> modes(quint32) override { return m_displays->modes; }
        int setMode(quint32 display, const DisplayMode& mode) override
        {
            m_displays->modeChanges.append({display, mode.id});
            if (m_displays->setModeError == 0)
                m_displays->current.insert(display, mode);
            return m_displays->setModeError;
        }

      private:
        std::shared_ptr<FakeDisplays> m_displays;
    };
};
