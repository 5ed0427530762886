#pragma once

#include <QObject>

#include <curl/curl.h>

#include <functional>
#include <unordered_map>

class QSocketNotifier;
class QTimer;

namespace corvana {

// libcurl's multi interface driven by the Qt event loop: a pair of socket notifiers per socket
// curl watches and one single-shot timer for its time-outs. Each transfer added reports its end
// through its own callback, called from the event loop after curl has let go of it.
class CurlMulti final : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(CURLcode)>;

    explicit CurlMulti(QObject* parent = nullptr);
    ~CurlMulti() override;

    CURLM* handle() const { return m_multi; }
    // Takes the transfer; done is called once, unless it is removed first.
    void add(CURL* easy, Done done);
    // Stops the transfer without calling its callback; the caller still owns the handle.
    void remove(CURL* easy);

private:
    struct Watch
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void*);
    static int onTimer(CURLM*, long timeoutMs, void* self);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void collect();

    CURLM* m_multi;
    QTimer* m_timer;
    std::unordered_map<curl_socket_t, Watch> m_watches;
    std::unordered_map<CURL*, Done> m_transfers;
};

} // namespace corvana
