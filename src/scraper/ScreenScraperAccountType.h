#pragma once

// The account level a caller expects; the loaded account profile, when there is one, decides instead.
enum class ScreenScraperAccountType { basic, higher };
