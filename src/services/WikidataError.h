#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Why a Wikidata request gave no usable answer. The description is one short line per kind,
// from the string tables; the service's own texts never reach it.
class WikidataError : public std::exception {
  public:
    enum class Kind {
        timeout,          // no complete answer before the deadline or the idle time-out
        noConnection,     // the connection could not be made or was dropped
        tls,              // the secure connection failed
        unexpectedStatus, // an answer outside 200-299, or a redirect that was not followed
        unreadableAnswer, // not JSON, the wrong shape, or too big
    };

    explicit WikidataError(Kind kind);

    Kind kind() const { return m_kind; }
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

    // The string-table key of a kind's description.
    static QString descriptionKey(Kind kind);

  private:
    Kind m_kind;
    QByteArray m_what;
};
