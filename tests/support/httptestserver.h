#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <unordered_map>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace corvana::test {

// A small HTTP/1.1 server on loopback addresses only, for the link checker's tests and benchmark.
// Each path is one behaviour, friendly or hostile:
//   /ok 200 · /moved 301 to /ok · /moved-to?PATH 301 to PATH · /moved-twice 308 to /moved
//   /temp 302 to /ok
//   /loop-a and /loop-b 302 to each other · /hop/N 302 to /hop/N+1 forever
//   /status/N answers N · /nohead 405 to HEAD, 200 to GET · /head403 403 to HEAD, 200 to GET
//   /cookie 302 to /ok with a Set-Cookie · /slow answers after slowMs · /silent never answers
//   /trickle a byte a second · /endless 405 to HEAD, to GET 200 with a 1 GB body made as sent
//   /endless-headers header lines without end · /garbage bytes that are no HTTP, then close
//   /head404 404 to HEAD, 200 to GET · /hang-head no answer to HEAD, GET as any other
//   /cookie-check 302 to itself with a Set-Cookie, 200 once the cookie comes back
//   /trickle-headers the status line, then a header byte a second · /stall the status line only
//   /raw-location 302 to "/caf\xe9" with the raw byte · /go?LOCATION 302 to LOCATION
//   /two-locations 302 with two different Location headers · /raw-utf8 302 to "/caf\xc3\xa9"
//   /caf%C3%A9 200, the same in lower case 404 · CONNECT refuse.* 403
//   /slow, /silent and /hang-head take a query to make distinct links
//   anything else 200 after the set delay.
// Works on the thread that calls listen(), which must be the thread it lives on.
class HttpTestServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray userAgent;
        QByteArray host;
        bool hadCookie = false;
        bool hadAuthorization = false;
    };

    explicit HttpTestServer(QObject* parent = nullptr);
    ~HttpTestServer() override;

    // Listens on one free port on each of these loopback addresses.
    bool listen(const QList<QHostAddress>& addresses = {QHostAddress(QHostAddress::LocalHost)});
    quint16 port() const { return m_port; }
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;

    void setDelayMs(int ms) { m_delayMs = ms; }
    void setSlowMs(int ms) { m_slowMs = ms; }

    QList<Request> requests() const;
    qsizetype requestCount() const;
    // Bytes handed to sockets as bodies of /endless and header lines of /endless-headers.
    qint64 hostileBytesSent() const { return m_hostileBytes.load(); }
    // The most delayed answers outstanding at once, in all and at one local address.
    std::pair<int, int> peakDelayed() const;
    int peakConnections() const { return m_peakConnections.load(); }

    static constexpr qint64 EndlessSize = qint64(1) << 30;

private:
    void accept(QTcpServer* server);
    struct Head
    {
        QByteArray text;
        bool busy = false; // an answer is still being made; later requests wait
    };

    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket, Head& head, const Request& request);
    void finishAnswer(QTcpSocket* socket);
    void stream(QTcpSocket* socket, bool headerLines);

    std::vector<QTcpServer*> m_servers;
    std::unordered_map<QTcpSocket*, Head> m_heads;
    quint16 m_port = 0;
    int m_delayMs = 0;
    int m_slowMs = 5000;
    mutable QMutex m_mutex;
    QList<Request> m_requests;
    QHash<QString, int> m_waiting;
    int m_waitingAll = 0;
    int m_peakWaiting = 0;
    int m_peakWaitingPerHost = 0;
    std::atomic<qint64> m_hostileBytes{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_peakConnections{0};
};

} // namespace corvana::test
