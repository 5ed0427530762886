/*
 * Answers HTTP requests with a behaviour chosen by path and counts what the clients did. Each
 * accepted socket gets an entry in m_heads, where request lines are gathered up to the blank one;
 * the request is then logged and answered. An answer that comes later, or not at all, marks the
 * connection busy, which holds back further requests on it and so keeps replies in order.
 * Everything runs from socket and timer events on the server's thread, while the request log and
 * the peak counts sit behind a mutex or in atomics so that other threads can read them.
 */
#include "httptestserver.h"

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace corvana::test {

namespace {

// Bounds the request line and headers together, not each line.
constexpr qint64 MaxRequestHead = 80 * 1024;
// Both the size of one generated piece and the level of unsent bytes below which stream adds
// another.
constexpr qint64 Chunk = 16 * 1024;

QByteArray Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Status";
    }
}

// Only status 200 has a body, so Content-Length is 3 for it and 0 for the rest. HEAD gets the same
// headers as GET, that length included, but no body.
QByteArray Response(int status, const QByteArray& method, const QByteArray& extraHeaders = {})
{
    const QByteArray body = status == 200 ? QByteArrayLiteral("ok\n") : QByteArray();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Content-Type: text/plain\r\n";
    // Each extra header must bring its own line end, because the next one closes the head.
    out += extraHeaders;
    out += "\r\n";
    if (method != "HEAD")
        out += body;
    return out;
}

// The target goes out byte for byte, with no percent-encoding; /raw-utf8 and /raw-location depend
// on that.
QByteArray Redirect(int status, const QByteArray& method, const QByteArray& to,
                    const QByteArray& extra = {})
{
    return Response(status, method, "Location: " + to + "\r\n" + extra);
}

} // namespace

HttpTestServer::HttpTestServer(QObject* parent) : QObject(parent) {}

HttpTestServer::~HttpTestServer() = default;

bool HttpTestServer::listen(const QList<QHostAddress>& addresses)
{
    // The first address asks for port 0 and gets a free port from the system; the others must bind
    // that same number. If the first gets 40001 and 40001 is taken on the second, all servers are
    // dropped and a new port is tried, up to 20 times.
    for (int attempt = 0; attempt < 20; ++attempt) {
        qDeleteAll(m_servers);
        m_servers.clear();
        m_port = 0;
        bool all = true;
        for (const QHostAddress& address : addresses) {
            auto* server = new QTcpServer(this);
            m_servers.push_back(server);
            if (!server->listen(address, m_port)) {
                all = false;
                break;
            }
            m_port = server->serverPort();
            connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
        }
        if (all)
            return true;
    }
    qDeleteAll(m_servers);
    m_servers.clear();
    return false;
}

QString HttpTestServer::url(const QString& path, const QString& host) const
{
    // The path goes in last: if another arg followed, a "%20" in the path could be taken for a
    // place marker.
    return QStringLiteral("http://%1:%2%3").arg(host).arg(m_port).arg(path);
}

QList<HttpTestServer::Request> HttpTestServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    // A copy made under the lock, so the caller can read it while requests keep arriving.
    return m_requests;
}

std::pair<int, int> HttpTestServer::peakDelayed() const
{
    QMutexLocker lock(&m_mutex);
    return {m_peakWaiting, m_peakWaitingPerHost};
}

qsizetype HttpTestServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests.size();
}

void HttpTestServer::accept(QTcpServer* server)
{
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        // A pending socket is a child of its QTcpServer; the new parent lets it outlive a server
        // that listen deletes.
        socket->setParent(this);
        const int now = ++m_connections;
        int peak = m_peakConnections.load();
        // A failed exchange reloads peak, and the test is made again. With now at 5, a peak of 3
        // becomes 5 and a peak of 7 is left alone.
        while (now > peak && !m_peakConnections.compare_exchange_weak(peak, now)) {
        }
        m_heads.emplace(socket, Head{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        // The entry goes at once but the socket only later, since this signal can arise inside
        // serve or answer, while they still hold the pointer.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_connections;
            m_heads.erase(socket);
            socket->deleteLater();
        });
    }
}

// Takes one line per turn until no whole line is buffered or the connection is busy or gone, so
// several requests that arrive together are answered one after another.
void HttpTestServer::serve(QTcpSocket* socket)
{
    for (;;) {
        // Looked up afresh: an answer may close the connection and forget it.
        const auto it = m_heads.find(socket);
        if (it == m_heads.end() || it->second.busy || !socket->canReadLine())
            return;
        Head& head = it->second;
        const QByteArray line = socket->readLine(MaxRequestHead);
        head.text += line;
        if (head.text.size() > MaxRequestHead) {
            // Aborting emits disconnected, which erases the entry, so head must not be used after
            // this.
            socket->abort();
            return;
        }
        if (line != "\r\n" && line != "\n")
            continue;
        const QList<QByteArray> lines = head.text.split('\n');
        head.text.clear();
        // Missing words come out empty instead of out of range: a malformed request line gives an
        // empty path, which ends in the last branches of answer.
        const QList<QByteArray> words = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = words.value(0);
        request.path = words.value(1);
        // Names are compared in lower case but values are cut from the line as sent; 11 and 5 are
        // the lengths of "user-agent:" and "host:". Trimming also removes the carriage return that
        // splitting at line feeds leaves.
        for (const QByteArray& header : lines) {
            const QByteArray lower = header.toLower();
            if (lower.startsWith("user-agent:"))
                request.userAgent = header.mid(11).trimmed();
            if (lower.startsWith("host:"))
                request.host = header.mid(5).trimmed();
            request.hadCookie = request.hadCookie || lower.startsWith("cookie:");
            request.hadAuthorization =
                request.hadAuthorization || lower.startsWith("authorization:");
        }
        {
            // The lock must end before answer is called, because its delayed branch takes the same
            // non-recursive mutex.
            QMutexLocker lock(&m_mutex);
            m_requests.append(request);
        }
        answer(socket, head, request);
    }
}

// Requests that came in while the connection was busy are already buffered and may raise no
// further readyRead, so serve has to be called from here. The entry is looked up again because the
// connection may have closed meanwhile.
void HttpTestServer::finishAnswer(QTcpSocket* socket)
{
    const auto it = m_heads.find(socket);
    if (it == m_heads.end())
        return;
    it->second.busy = false;
    serve(socket); // the next request on a kept-alive connection
}

// Branches are tried in order, and one that also tests the method lets other methods fall through:
// GET /hang-head ends in the last branches. A branch that sets busy must lead to finishAnswer if
// later requests on the connection are to be answered.
void HttpTestServer::answer(QTcpSocket* socket, Head& head, const Request& request)
{
    const QByteArray& method = request.method;
    const QByteArray& path = request.path;
    const auto reply = [socket](const QByteArray& bytes) { socket->write(bytes); };
    // The timer is a child of the socket and goes with it. The position is shared because a lambda
    // that is not mutable cannot change a value it captured.
    const auto trickle = [socket](QByteArray bytes) {
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, sent, bytes] {
            if (*sent < bytes.size())
                socket->write(bytes.mid((*sent)++, 1));
        });
        timer->start(1000);
    };
    if (path == "/ok") {
        reply(Response(200, method));
    } else if (path == "/moved") {
        reply(Redirect(301, method, "/ok"));
    } else if (path.startsWith("/moved-to?")) {
        // 10 is the length of "/moved-to?", so /moved-to?/ok leads to /ok.
        reply(Redirect(301, method, path.mid(10)));
    } else if (path == "/moved-twice") {
        reply(Redirect(308, method, "/moved"));
    } else if (path == "/temp") {
        reply(Redirect(302, method, "/ok"));
    } else if (path == "/loop-a") {
        reply(Redirect(302, method, "/loop-b"));
    } else if (path == "/loop-b") {
        // An absolute URL on the default host, where /loop-a answers with a bare path, so the loop
        // uses both forms of Location.
        reply(Redirect(302, method, url(QStringLiteral("/loop-a")).toLatin1()));
    } else if (path.startsWith("/hop/")) {
        // /hop/3 leads to /hop/4; a tail that is no number counts as 0 and leads to /hop/1.
        reply(Redirect(302, method, "/hop/" + QByteArray::number(path.mid(5).toInt() + 1)));
    } else if (path.startsWith("/status/")) {
        reply(Response(path.mid(8).toInt(), method));
    } else if (path == "/nohead") {
        reply(Response(method == "HEAD" ? 405 : 200, method));
    } else if (path == "/head403") {
        reply(Response(method == "HEAD" ? 403 : 200, method));
    } else if (path == "/cookie") {
        reply(Redirect(302, method, "/ok", "Set-Cookie: session=1; Path=/\r\n"));
    } else if (path == "/slow" || path.startsWith("/slow?")) {
        head.busy = true;
        // With the socket as context, the call is dropped if the socket is destroyed first. The
        // method is copied because the request is a local of serve.
        QTimer::singleShot(m_slowMs, socket, [this, socket, method] {
            socket->write(Response(200, method));
            finishAnswer(socket);
        });
    } else if (path == "/silent" || path.startsWith("/silent?")) {
        head.busy = true;
    } else if (path == "/trickle") {
        head.busy = true;
        trickle(Response(200, method));
    } else if (path == "/trickle-headers") {
        head.busy = true;
        const QByteArray all = Response(200, method);
        // For "HTTP/1.1 200 OK" and its line end this is 17: those bytes go at once, the rest one
        // a second.
        const qsizetype statusLine = all.indexOf('\n') + 1;
        socket->write(all.left(statusLine));
        trickle(all.mid(statusLine));
    } else if (path == "/stall") {
        head.busy = true;
        socket->write("HTTP/1.1 200 OK\r\n");
    } else if (path == "/head404") {
        // A CONNECT request carries host and port in place of a path, so the next test matches the
        // start of a host name.
        reply(Response(method == "HEAD" ? 404 : 200, method));
    } else if (method == "CONNECT" && path.startsWith("refuse.")) {
        reply(Response(403, method));
    } else if (path == "/two-locations") {
        reply(Response(302, method, "Location: /ok\r\nLocation: /status/404\r\n"));
    } else if (path == "/raw-utf8") {
        reply(Redirect(302, method, "/caf\xc3\xa9"));
    } else if (path.startsWith("/caf%C3") || path.startsWith("/caf%c3")) {
        reply(Response(path == "/caf%C3%A9" ? 200 : 404, method));
    } else if ((path == "/hang-head" || path.startsWith("/hang-head?")) && method == "HEAD") {
        head.busy = true; // GET is answered as any other page
    } else if (path == "/cookie-check") {
        if (request.hadCookie)
            reply(Response(200, method));
        else
            reply(Redirect(302, method, "/cookie-check", "Set-Cookie: check=1; Path=/\r\n"));
    } else if (path == "/raw-location") {
        reply(Redirect(302, method, "/caf\xe9"));
    } else if (path.startsWith("/go?")) {
        reply(Redirect(302, method, path.mid(4)));
    } else if (path == "/endless" && method == "HEAD") {
        reply(Response(405, method));
    } else if (path == "/endless") {
        head.busy = true;
        // The announced length is just what stream sends: 65536 chunks of 16 KiB.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Length: " +
                      QByteArray::number(EndlessSize) + "\r\n\r\n");
        stream(socket, false);
    } else if (path == "/endless-headers") {
        head.busy = true;
        socket->write("HTTP/1.1 200 OK\r\n");
        stream(socket, true);
    } else if (path == "/garbage") {
        head.busy = true;
        // The length is given because the bytes include a NUL, where the constructor would
        // otherwise stop: 3 + 9 + 2 + 4 + 1 = 19.
        socket->write(QByteArray("\x7f\x00\xff garbage \x01\x02\r\n\r\n\xfe", 19));
        socket->disconnectFromHost();
    } else if (m_delayMs > 0) {
        head.busy = true;
        const QString address = socket->localAddress().toString();
        {
            QMutexLocker lock(&m_mutex);
            const int host = ++m_waiting[address];
            m_peakWaitingPerHost = std::max(m_peakWaitingPerHost, host);
            m_peakWaiting = std::max(m_peakWaiting, ++m_waitingAll);
        }
        QTimer::singleShot(m_delayMs, socket, [this, socket, method, address] {
            {
                // Released before finishAnswer, which can reach serve and lock the same mutex to
                // log the next request.
                QMutexLocker lock(&m_mutex);
                --m_waiting[address];
                --m_waitingAll;
            }
            socket->write(Response(200, method));
            finishAnswer(socket);
        });
    } else {
        reply(Response(200, method));
    }
}

void HttpTestServer::stream(QTcpSocket* socket, bool headerLines)
{
    // Made as the client takes it: a new chunk only when the last one has left.
    auto left = std::make_shared<qint64>(EndlessSize);
    // A header line is 8 + (Chunk - 10) + 2 bytes, so both kinds of piece are exactly Chunk long.
    const QByteArray chunk = headerLines
                                 ? QByteArray("X-Junk: ").append(Chunk - 10, 'j').append("\r\n")
                                 : QByteArray(Chunk, 'x');
    // The connected copy and the direct call below must draw on one remaining count, hence the
    // shared pointer.
    const auto more = [this, socket, left, chunk] {
        // Less than one chunk may be waiting when another is added, so the socket's buffer stays
        // under 32 KiB however slowly an open connection is read.
        while (*left > 0 && socket->bytesToWrite() < Chunk) {
            socket->write(chunk);
            *left -= chunk.size();
            m_hostileBytes += chunk.size();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

} // namespace corvana::test
