#pragma once

#include "core/AccentColorOption.h"

#include <QObject>

class Preferences;

// The chosen accent colour as the highlight of every window's palette, kept in step with the
// preference "APP_ACCENT_COLOR" (an unknown value is cyan).
class AccentTint : public QObject {
    Q_OBJECT
  public:
    explicit AccentTint(Preferences& preferences, QObject* parent = nullptr);

    AccentColorOption current() const { return m_current; }

  private:
    void apply();

    Preferences& m_preferences;
    AccentColorOption m_current = AccentColorOption::cyan;
};
