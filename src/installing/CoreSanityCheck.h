#pragma once

#include <QString>

#include <optional>

// Decides whether a downloaded libretro core is a usable shared library for this machine.
namespace CoreSanityCheck {
inline constexpr qint64 minimumCoreSize = 16384;

// Why a core was refused, in fixed English text shown to the user as it is.
struct Failure {
    QString message;
    const QString& description() const { return message; }
};

// The first failing check, in order: a regular file that is no symbolic link, at least
// minimumCoreSize bytes, a 64-bit little-endian ELF shared library, of the given architecture
// ("x86_64" or "arm64"). nullopt when the core passes.
std::optional<Failure> validate(const QString& corePath, const QString& architecture);
} // namespace CoreSanityCheck
