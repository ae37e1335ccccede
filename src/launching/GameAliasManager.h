#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

// Other names a game is known by, per system, from the "GameAliases.json" resource, and the
// ordered list of file base names under which a game's overlay files may be found.
// GUI thread only.
class GameAliasManager {
  public:
    inline static const QString defaultResourcePath = QStringLiteral(":/GameAliases.json");

    // The process-wide instance over the compiled-in table, loaded on first use.
    static GameAliasManager& shared();

    // Loads the table at `resourcePath` (tests use their own files).
    explicit GameAliasManager(const QString& resourcePath = defaultResourcePath);

    // The title as given, followed by its aliases for that system (file order).
    QStringList getAllNames(const QString& title, const QString& system) const;

    // Candidate names in order of preference, each followed by every suffix, without repeats.
    // The order is relied on by overlay matching: first match wins.
    QStringList generateAllVariations(const QString& title, const QString& romName, const QString& system,
                                      const QStringList& suffixes) const;

  private:
    using AliasTable = QMap<QString, QStringList>; // title -> aliases

    void loadAliases(const QString& resourcePath);
    QString normalizeTitle(const QString& title) const;
    static QString normalizeSystemName(const QString& system);

    QHash<QString, AliasTable> m_aliasMap; // system key -> table
    mutable QHash<QString, QString> m_normalizedCache;
};
