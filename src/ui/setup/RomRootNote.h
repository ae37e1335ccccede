#pragma once

#include <QString>

#include <optional>

// The stored ROM root and its bookmark as they were before a folder choice, so that a declined
// import can put them back without announcing a root change.
class RomRootNote {
  public:
    static RomRootNote take();
    // Writes both back as they were (a key that was absent is removed again).
    void restore() const;

  private:
    std::optional<QString> m_path;
    std::optional<QString> m_bookmark;
};
