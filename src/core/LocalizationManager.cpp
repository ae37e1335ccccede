/*
 * Picks the interface language, loads its texts from JSON files and looks them up by key. The
 * constructor and setCurrentLanguage() both set m_language and then call loadLocalizations(),
 * which rebuilds m_strings from the tables that loadTable() reads. Lookups use only m_strings, so
 * they touch no files. The free functions at the end go through the shared instance, which is
 * created on first use.
 */
#include "core/LocalizationManager.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/StringFormatter.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {
// Returns a reference to the pointer itself, so that shared() can fill it and replaceShared() can
// swap it.
LocalizationManager*& sharedSlot()
{
    static LocalizationManager* instance = nullptr;
    return instance;
}
} // namespace

LocalizationManager& LocalizationManager::shared()
{
    LocalizationManager*& slot = sharedSlot();
    if (!slot)
        slot = new LocalizationManager;
    return *slot;
}

LocalizationManager* LocalizationManager::replaceShared(LocalizationManager* manager)
{
    // Passing nullptr empties the slot, and the next shared() call then builds a new manager.
    return std::exchange(sharedSlot(), manager);
}

QStringList LocalizationManager::systemPreferredLanguages()
{
    QStringList languages = QLocale::system().uiLanguages();
    for (QString& language : languages)
        if (language == QLatin1String("C") || language == QLatin1String("POSIX"))
            language = QStringLiteral("en");
    return languages;
}

LocalizationManager::LocalizationManager(const QString& resourceRoot, const QStringList& preferredLanguages,
                                         QObject* parent)
    : QObject(parent), m_resourceRoot(resourceRoot)
{
    // A saved preference wins over the system's languages, of which only the first is considered.
    // With neither, resolve() receives nullopt and decides.
    std::optional<QString> chosen = AppPrefs::string(preferenceKey);
    if (!chosen && !preferredLanguages.isEmpty())
        chosen = preferredLanguages.first();
    m_language = Language::resolve(chosen);
    loadLocalizations();
}

void LocalizationManager::setCurrentLanguage(SupportedLanguage language)
{
    // The order matters: loadLocalizations() reads m_language, and the signal comes last so that
    // its receivers already find the new texts.
    m_language = language;
    AppPrefs::setValue(preferenceKey, Language::rawValue(language));
    loadLocalizations();
    emit currentLanguageChanged();
}

void LocalizationManager::setLanguage(SupportedLanguage language)
{
    if (language != m_language)
        setCurrentLanguage(language);
}

QString LocalizationManager::localized(const QString& key) const
{
    const auto it = m_strings.constFind(key);
    return it == m_strings.constEnd() ? key : *it;
}

QString LocalizationManager::localized(const QString& key, const QVariantList& arguments) const
{
    // For an unknown key, the key itself serves as the format.
    return StringFormatter::format(localized(key), arguments);
}

QString LocalizationManager::countKey(const QString& key, qint64 count) const
{
    // With the key "games" and a count the language treats as singular, the result is "games_one"
    // if the merged table has it, otherwise "games".
    if (!Language::takesSingular(m_language, count))
        return key;
    const QString singular = key + QStringLiteral("_one");
    return m_strings.contains(singular) ? singular : key;
}

QString LocalizationManager::localizedCount(const QString& key, qint64 count,
                                            const QVariantList& arguments) const
{
    return localized(countKey(key, count), arguments);
}

// Reads one named table from two places. A file that is missing, is not valid JSON or holds no
// object counts as empty, so absent files are no error.
QHash<QString, QString> LocalizationManager::loadTable(const QString& name) const
{
    const auto read = [](const QString& path) -> QHash<QString, QString> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        if (!doc.isObject())
            return {};
        QHash<QString, QString> table;
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it->isString())
                return {}; // a table with a non-text value contributes nothing
            table.insert(it.key(), it->toString());
        }
        return table;
    };
    const QString file = name + QStringLiteral(".json");
    QHash<QString, QString> table = read(m_resourceRoot + QStringLiteral("/Localizations/") + file);
    const QHash<QString, QString> rootTable = read(m_resourceRoot + QLatin1Char('/') + file);
    // Root copies only fill gaps: a key already found under Localizations keeps that text.
    for (auto it = rootTable.begin(); it != rootTable.end(); ++it)
        if (!table.contains(it.key()))
            table.insert(it.key(), it.value());
    return table;
}

void LocalizationManager::loadLocalizations()
{
    const QString code = Language::rawValue(m_language);
    // Listed from lowest to highest priority. The merge below inserts them in this order and a
    // later insert replaces an earlier one, so a key present in both "en" and the language's "ui."
    // table ends up with the latter's text. Keys the language lacks keep their English text.
    const QHash<QString, QString> tables[] = {loadTable(QStringLiteral("en")),
                                              loadTable(QStringLiteral("ui.en")), loadTable(code),
                                              loadTable(QStringLiteral("ui.") + code)};
    QHash<QString, QString> merged;
    for (const auto& table : tables)
        for (auto it = table.begin(); it != table.end(); ++it)
            merged.insert(it.key(), it.value());
    m_strings = merged;

    // These are sums of table sizes for the log, so a key found in both tables of a pair is
    // counted twice.
    const qsizetype english = tables[0].size() + tables[1].size();
    const qsizetype own = tables[2].size() + tables[3].size();
    const QString name = Language::displayName(m_language);
    consoleLine(QStringLiteral("✅ LocalizationManager: loaded %1 keys for %2 (+%3 fallback en)")
                    .arg(own)
                    .arg(name)
                    .arg(english));
    // Only the message depends on this; the English texts are already merged into m_strings.
    if (own == 0)
        consoleLine(QStringLiteral("⚠️ No localization files found for ") + name +
                    QStringLiteral(". Using English fallback."));
}

QString localizedText(const QString& key)
{
    return LocalizationManager::shared().localized(key);
}

QString localizedText(const QString& key, const QVariantList& arguments)
{
    return LocalizationManager::shared().localized(key, arguments);
}

QString localizedCountText(const QString& key, qint64 count, const QVariantList& arguments)
{
    return LocalizationManager::shared().localizedCount(key, count, arguments);
}
