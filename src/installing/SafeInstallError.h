#pragma once

#include <QString>

#include <stdexcept>

// A failed staged install. what() is the message shown to the user, in UTF-8.
class SafeInstallError : public std::runtime_error {
  public:
    SafeInstallError(const QString& message, bool previousInstallIntact);

    QString message() const;
    // True when the item installed before the call is in place and unchanged (or there was none);
    // false when it survives only as the hidden previous copy.
    bool previousInstallIntact() const { return m_previousInstallIntact; }

  private:
    bool m_previousInstallIntact;
};
