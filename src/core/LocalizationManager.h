#pragma once

#include "core/SupportedLanguage.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantList>

// The current language and its string table (the language's texts merged over English).
// Lives on the GUI thread.
class LocalizationManager : public QObject {
    Q_OBJECT
  public:
    inline static const QString preferenceKey = QStringLiteral("app_language");

    static LocalizationManager& shared();

    // `resourceRoot` holds "Localizations/<code>.json" and may hold lower-priority root copies.
    explicit LocalizationManager(const QString& resourceRoot = QStringLiteral(":"),
                                 const QStringList& preferredLanguages = systemPreferredLanguages(),
                                 QObject* parent = nullptr);

    SupportedLanguage currentLanguage() const { return m_language; }
    // Every assignment saves the preference and reloads the table, even to the same value.
    void setCurrentLanguage(SupportedLanguage language);
    // Assigns only when the language differs.
    void setLanguage(SupportedLanguage language);

    const QHash<QString, QString>& localizedStrings() const { return m_strings; }
    // The text for the key, or the key itself.
    QString localized(const QString& key) const;
    // The text for the key used as a format with the given arguments.
    QString localized(const QString& key, const QVariantList& arguments) const;
    // The key of the text for a count: "<key>_one" when the language reads the count in the
    // singular and the table has that entry, else the key.
    QString countKey(const QString& key, qint64 count) const;
    // The text for a count (see countKey) used as a format with the given arguments.
    QString localizedCount(const QString& key, qint64 count, const QVariantList& arguments) const;

    // Replaces the shared instance (tests); returns the previous one, which the caller then owns.
    static LocalizationManager* replaceShared(LocalizationManager* manager);

    // The user's preferred languages; "C"/"POSIX" read as English.
    static QStringList systemPreferredLanguages();

  signals:
    void currentLanguageChanged();

  private:
    void loadLocalizations();
    QHash<QString, QString> loadTable(const QString& name) const;

    QString m_resourceRoot;
    SupportedLanguage m_language = SupportedLanguage::en;
    QHash<QString, QString> m_strings;
};

// Shorthands for LocalizationManager::shared().localized(...).
QString localizedText(const QString& key);
QString localizedText(const QString& key, const QVariantList& arguments);
QString localizedCountText(const QString& key, qint64 count, const QVariantList& arguments);
