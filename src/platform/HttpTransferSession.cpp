/*
 * Creates a session with its own CurlSession child, and one shared session on first use.
 */
#include "platform/HttpTransferSession.h"

#include "platform/CurlSession.h"

#include <QCoreApplication>
#include <QPointer>

HttpTransferSession::HttpTransferSession(QObject* parent) : QObject(parent), m_curl(new CurlSession(this)) {}

HttpTransferSession::~HttpTransferSession() = default;

HttpTransferSession& HttpTransferSession::shared()
{
    // Turns null when the application object deletes its child, so a later call builds a new
    // session.
    static QPointer<HttpTransferSession> shared;
    if (!shared)
        shared = new HttpTransferSession(QCoreApplication::instance());
    return *shared;
}
