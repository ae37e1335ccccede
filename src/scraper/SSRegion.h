#pragma once

#include <QString>

// Flags and English names of the service's region codes, for menus and messages.
// Codes are compared exactly ("WOR" is not "wor").
namespace SSRegion {

// "🌍", "🇺🇸", "🇪🇺", "🇯🇵" for "wor", "us", "eu", "jp"; the white flag for any other code.
QString flag(const QString& code);
// "World", "USA", "Europe", "Japan"; any other code in upper case.
QString englishName(const QString& code);

} // namespace SSRegion
