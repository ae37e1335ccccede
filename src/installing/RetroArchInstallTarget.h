#pragma once

#include <QString>

// What an install sheet installs: one libretro core, RetroArch for the first time, or an update of
// RetroArch (the same install; only the sheet's texts differ).
class RetroArchInstallTarget {
  public:
    enum class Kind { core, retroArch, updateRetroArch };

    static RetroArchInstallTarget core(const QString& fileName) { return {Kind::core, fileName}; }
    static RetroArchInstallTarget retroArch() { return {Kind::retroArch, {}}; }
    static RetroArchInstallTarget updateRetroArch() { return {Kind::updateRetroArch, {}}; }

    Kind kind() const { return m_kind; }
    // The core's file name ("<name>_libretro.so") for Kind::core; empty otherwise.
    const QString& fileName() const { return m_fileName; }

    bool operator==(const RetroArchInstallTarget&) const = default;

  private:
    RetroArchInstallTarget(Kind kind, QString fileName) : m_kind(kind), m_fileName(std::move(fileName)) {}

    Kind m_kind;
    QString m_fileName;
};
