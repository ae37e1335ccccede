#pragma once

#include <QObject>

class CurlSession;

// Where HTTP transfers run (GUI thread): transfers on one session share its connections, within
// its limits per server and in all. No session keeps cookies.
class HttpTransferSession : public QObject {
  public:
    explicit HttpTransferSession(QObject* parent = nullptr);
    ~HttpTransferSession() override;

    // The process-wide session (GUI thread); it goes with the application.
    static HttpTransferSession& shared();

    // The connections and the transfers running on them; gone with the session.
    CurlSession& curl() const { return *m_curl; }

  private:
    CurlSession* m_curl;
};
