#pragma once

#include "support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// A stand-in for Wikidata's action API ("/w/api.php") and query service ("/sparql") on a loopback
// server, set as both base addresses while it lives. Searches answer by the searched title and
// SPARQL queries by the item id in them; anything unscripted gets an empty answer.
class MockWikidata {
  public:
    using Items = QList<QPair<QString, QString>>;

    // One request as the service read it: query values decoded as the action API does ("+" is a
    // blank), in the order they came.
    struct Call {
        QString path;
        Items items;
        QMap<QByteArray, QByteArray> headers;

        QString value(const QString& name) const;
        bool isSparql() const { return path == QStringLiteral("/sparql"); }
        bool asksForFacts() const;
        // The id after "wd:" in a SPARQL query.
        QString qid() const;
    };

    MockWikidata();
    ~MockWikidata();

    void search(const QString& title, const CannedResponse& response);
    void search(const QString& title, const QByteArray& body);
    void platforms(const QString& qid, const CannedResponse& response);
    void platforms(const QString& qid, const QByteArray& body);
    void facts(const QString& qid, const CannedResponse& response);
    void facts(const QString& qid, const QByteArray& body);

    QList<Call> calls() const;
    int sparqlCalls() const;
    // Sends every held answer (those made with `held`).
    void release() { server.releaseStalled(); }

    static Items decodeQuery(const QString& target);
    // An answer whose body waits until release().
    static CannedResponse held(const QByteArray& body);
    static CannedResponse status(int code);
    // Answer bodies.
    static QByteArray searchBody(const QList<QPair<QString, std::optional<QString>>>& entities);
    static QByteArray factsBody(std::optional<QString> genres, std::optional<QString> developer,
                                std::optional<QString> publisher, std::optional<QString> date);
    static QByteArray platformsBody(const QString& labels);

    LoopbackHttpServer server;

  private:
    CannedResponse answer(const HttpRequestRecord& request);

    QHash<QString, CannedResponse> m_searches;
    QHash<QString, CannedResponse> m_platforms;
    QHash<QString, CannedResponse> m_facts;
};
