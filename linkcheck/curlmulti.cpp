/*
 * Runs curl transfers from Qt events instead of a blocking loop. curl asks through onSocket() and
 * onTimer() for sockets to watch and a time to be woken. A ready notifier or the timer leads to
 * act(), which lets curl work and then has collect() report the transfers that ended. Everything
 * happens on the thread of the object's event loop.
 */
#include "linkcheck/curlmulti.h"

#include <QSocketNotifier>
#include <QTimer>

#include <mutex>

namespace corvana {

namespace {

void Dispose(QSocketNotifier*& notifier)
{
    if (!notifier)
        return;
    // It may be the one whose signal is being handled.
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

} // namespace

CurlMulti::CurlMulti(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    static std::once_flag once;
    // Global set-up is shared by all instances and must come before the first multi handle.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    // remove() erases the entry, so each pass starts again at begin(). curl may call onSocket() or
    // onTimer() while handles are removed and cleaned up, so the watches are disposed of only
    // afterwards.
    while (!m_transfers.empty())
        remove(m_transfers.begin()->first);
    curl_multi_cleanup(m_multi);
    for (auto& [socket, w] : m_watches) {
        Dispose(w.read);
        Dispose(w.write);
    }
}

void CurlMulti::add(CURL* easy, Done done)
{
    m_transfers.emplace(easy, std::move(done));
    curl_multi_add_handle(m_multi, easy);
}

void CurlMulti::remove(CURL* easy)
{
    if (m_transfers.erase(easy) > 0)
        curl_multi_remove_handle(m_multi, easy);
}

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    static_cast<CurlMulti*>(self)->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self)
{
    QTimer* timer = static_cast<CurlMulti*>(self)->m_timer;
    // curl passes -1 to cancel the timer. Zero means as soon as possible and still goes through
    // the event loop, because curl must not be re-entered from its own callback.
    if (timeoutMs < 0)
        timer->stop();
    else
        timer->start(static_cast<int>(timeoutMs));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what)
{
    Watch& w = m_watches[socket];
    if (what == CURL_POLL_REMOVE) {
        Dispose(w.read);
        Dispose(w.write);
        m_watches.erase(socket);
        return;
    }
    // A notifier is made at first need and then only switched: going from CURL_POLL_INOUT to
    // CURL_POLL_IN disables the write notifier but keeps it.
    const auto ensure = [this, socket](QSocketNotifier*& notifier, QSocketNotifier::Type type,
                                       int event, bool wanted) {
        if (!wanted) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier) {
            notifier = new QSocketNotifier(socket, type, this);
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, socket, event] { act(socket, event); });
        }
        notifier->setEnabled(true);
    };
    ensure(w.read, QSocketNotifier::Read, CURL_CSELECT_IN,
           what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    ensure(w.write, QSocketNotifier::Write, CURL_CSELECT_OUT,
           what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    collect();
}

void CurlMulti::collect()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        // Copied now, because the message is no longer valid once the handle is removed.
        const CURLcode code = message->data.result;
        const auto it = m_transfers.find(easy);
        if (it == m_transfers.end())
            continue;
        // The entry goes before the call, so the callback may clean up the handle or add it again.
        Done done = std::move(it->second);
        m_transfers.erase(it);
        curl_multi_remove_handle(m_multi, easy);
        // The callback may add transfers; curl allows that between info reads.
        done(code);
    }
}

} // namespace corvana
