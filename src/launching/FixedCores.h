#pragma once

#include <QString>

#include <optional>

// Systems whose core is fixed over every other choice of a launch.
namespace FixedCores {

// The short name of the core fixed for a system name (matched ignoring case), or none.
std::optional<QString> forSystem(const QString& system);

} // namespace FixedCores
