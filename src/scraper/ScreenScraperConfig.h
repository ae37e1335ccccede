#pragma once

#include "platform/SecretStore.h"
#include "scraper/ScreenScraperCredentials.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

// Where the two ScreenScraper credential pairs are kept: the names (developer id, user name) in the
// private file "screenscraper_credentials.json" of the application-support folder, the two
// passwords in the keyring (service "Zorvane", one key each). Every operation reads afresh; no state.
// Operations run on the GUI thread (the keyring is asynchronous).
namespace ScreenScraperConfig {

inline const QString secretService = QStringLiteral("Zorvane");
inline const QString developerIdKey = QStringLiteral("screenscraper_devid");
inline const QString developerPasswordKey = QStringLiteral("screenscraper_devpassword");
inline const QString usernameKey = QStringLiteral("screenscraper_username");
inline const QString passwordKey = QStringLiteral("screenscraper_password");

QString credentialsFilePath();

// The file's members; empty when it is missing, unreadable or not a JSON object of strings.
QMap<QString, QString> loadStore();

// The stored developer pair when both parts are stored and non-empty, else the built-in pair;
// nullopt when there is neither.
QCoro::Task<std::optional<ScreenScraperCredentials>> effectiveDeveloperCredentials();
QCoro::Task<bool> hasDeveloperCredentialsOverride();

// The stored user name and password (an empty text counts as stored); nullopt when either is missing.
QCoro::Task<std::optional<ScreenScraperCredentials>> userCredentials();
QCoro::Task<bool> hasUserCredentials();

// A save stores the password first and changes the file only when that worked, so a name is never
// paired with another account's password: without a keyring nothing is written. If the file cannot
// be written, the keyring gets its earlier value back. The file never keeps a password.
QCoro::Task<SecretStore::Outcome> saveDeveloperCredentials(QString devID, QString devPassword);
QCoro::Task<SecretStore::Outcome> saveUserCredentials(QString username, QString password);

// Removes the password from the keyring and the name from the file (the file is written only when
// it held the name); the outcome is the first failure.
QCoro::Task<SecretStore::Outcome> deleteDeveloperCredentials();
QCoro::Task<SecretStore::Outcome> deleteUserCredentials();

} // namespace ScreenScraperConfig
