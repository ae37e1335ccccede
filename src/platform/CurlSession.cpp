#include "platform/CurlSession.h"

#include <QSocketNotifier>

#include <mutex>

CurlSession::CurlSession(QObject* parent) : QObject(parent)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlSession::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlSession::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlSession::~CurlSession()
{
    const std::map<CURL*, Done> running = std::move(m_running);
    m_running.clear();
    for (const auto& [easy, done] : running) {
        curl_multi_remove_handle(m_multi, easy);
        done(CURLE_ABORTED_BY_CALLBACK);
    }
    curl_multi_cleanup(m_multi);
}

CurlSession& CurlSession::of(QObject& owner)
{
    if (auto* session = owner.findChild<CurlSession*>(QString(), Qt::FindDirectChildrenOnly))
        return *session;
    return *new CurlSession(&owner);
}

bool CurlSession::add(CURL* easy, Done done)
{
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK)
        return false;
    m_running[easy] = std::move(done);
    return true;
}

void CurlSession::remove(CURL* easy)
{
    if (m_running.erase(easy) > 0)
        curl_multi_remove_handle(m_multi, easy);
}

int CurlSession::onSocket(CURL*, curl_socket_t socket, int what, void* session, void*)
{
    auto* self = static_cast<CurlSession*>(session);
    if (what == CURL_POLL_REMOVE)
        self->unwatch(socket);
    else
        self->watch(socket, what);
    return 0;
}

int CurlSession::onTimer(CURLM*, long timeoutMs, void* session)
{
    auto* self = static_cast<CurlSession*>(session);
    // curl may not be called back from inside its own callback: a due time-out waits for the loop.
    if (timeoutMs < 0)
        self->m_timer.stop();
    else
        self->m_timer.start(int(timeoutMs));
    return 0;
}

void CurlSession::watch(curl_socket_t socket, int what)
{
    Watch& watch = m_watches[socket];
    const auto notifier = [this, socket](QSocketNotifier::Type type, int event) {
        auto* made = new QSocketNotifier(qintptr(socket), type, this);
        connect(made, &QSocketNotifier::activated, this, [this, socket, event] { act(socket, event); });
        return made;
    };
    if (!watch.read)
        watch.read = notifier(QSocketNotifier::Read, CURL_CSELECT_IN);
    if (!watch.write)
        watch.write = notifier(QSocketNotifier::Write, CURL_CSELECT_OUT);
    watch.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlSession::unwatch(curl_socket_t socket)
{
    const auto found = m_watches.find(socket);
    if (found == m_watches.end())
        return;
    // Possibly inside the notifier's own signal: it goes once the loop is back.
    for (QSocketNotifier* notifier : {found->second.read, found->second.write}) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    m_watches.erase(found);
}

void CurlSession::act(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    collect();
}

void CurlSession::collect()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* const easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto found = m_running.find(easy);
        if (found == m_running.end())
            continue;
        const Done done = std::move(found->second);
        m_running.erase(found);
        curl_multi_remove_handle(m_multi, easy);
        done(result);
    }
}
