#pragma once

#include "core/AccentColorOption.h"

#include <QObject>

class Preferences;

// The chosen accent colour as the highlight of every window's palette, kept in step with the
// preference "APP_ACCENT_COLOR" (an unknown value is cyan). Text on the highlight is black or
// white, whichever reads on it; secondary texts are kept readable on the window in light and dark.
class AccentTint : public QObject {
    Q_OBJECT
  public:
    explicit AccentTint(Preferences& preferences, QObject* parent = nullptr);
    ~AccentTint() override;

    AccentColorOption current() const { return m_current; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void apply();

    Preferences& m_preferences;
    AccentColorOption m_current = AccentColorOption::cyan;
    bool m_applying = false;
};
