#pragma once

#include "platform/SecretStore.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The user's Gemini API key: one keyring item (service "com.zorvane.gemini", key "gemini_api_key"),
// read afresh by every operation. Without a keyring nothing is stored anywhere else.
namespace GeminiConfig {

inline const QString secretService = QStringLiteral("com.zorvane.gemini");
inline const QString apiKeyName = QStringLiteral("gemini_api_key");

// What a save or a removal did, for the settings window.
struct KeyChange {
    enum class Result { saved, removed, failed };

    Result result = Result::failed;
    SecretStore::Status reason = SecretStore::Status::ok; // noKeyring or failed when the change failed
    QString message;                                      // empty unless failed; never holds the key

    bool ok() const { return result != Result::failed; }
};

// The stored key as stored (untrimmed); nullopt when there is none or the keyring cannot be read.
QCoro::Task<std::optional<QString>> readKey();
// Whether a non-empty key is stored.
QCoro::Task<bool> hasKey();
// Stores the typed text without its surrounding blanks and line breaks, replacing the stored key in
// place (a failed write keeps the old one); a text that is blank removes the key.
QCoro::Task<KeyChange> saveAPIKey(QString typed);
// Removes the key; removing a key that is not there succeeds.
QCoro::Task<KeyChange> removeKey();

} // namespace GeminiConfig
