#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// The windows' view of the preferences: typed reads over AppPrefs and writes that tell
// every window which key changed.
class Preferences : public QObject {
    Q_OBJECT
  public:
    inline static const QString disclaimerAcceptedKey = QStringLiteral("DISCLAIMER_ACCEPTED");
    inline static const QString isInFrontendKey = QStringLiteral("isInFrontend");

    explicit Preferences(QObject* parent = nullptr);

    bool boolean(const QString& key, bool defaultValue) const;
    std::optional<QString> string(const QString& key) const;
    // Stores the value; emits changed(key) when the stored text differs.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

  signals:
    void changed(const QString& key);
};
