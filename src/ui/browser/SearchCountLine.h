#pragma once

#include <QString>

class LocalizationManager;

// The count of a search's matches as the search popover and the list's header both show it: the
// number, a blank and "results found", in the singular where the language reads it so.
namespace SearchCountLine {
QString text(qsizetype count, const LocalizationManager& localization);
} // namespace SearchCountLine
