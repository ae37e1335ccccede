#pragma once

#include <QString>

#include <optional>

// ScreenScraper's number for a system (the request key "systemeid").
namespace ScreenScraperSystemMapper {

// The name is lower-cased and stripped of blanks, hyphens and underscores, then matched exactly
// against the alias table; nullopt when no alias matches.
std::optional<int> systemID(const QString& name);

} // namespace ScreenScraperSystemMapper
