#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// What the main window hands down to the game browser: the top bar's search text and the
// games found by the natural-language search (absent: no such filter; a present list, even an
// empty one, is a filter). Each signal fires only on a real change.
class BrowserContext : public QObject {
    Q_OBJECT
  public:
    using GameIDs = std::optional<QList<QUuid>>;

    explicit BrowserContext(QObject* parent = nullptr);

    const QString& globalSearchQuery() const { return m_globalSearchQuery; }
    void setGlobalSearchQuery(const QString& query);

    const GameIDs& aiSearchGameIDs() const { return m_aiSearchGameIDs; }
    void setAISearchGameIDs(const GameIDs& ids);

  signals:
    void globalSearchQueryChanged(const QString& query);
    void aiSearchGameIDsChanged();

  private:
    QString m_globalSearchQuery;
    GameIDs m_aiSearchGameIDs;
};
