/*
 * Sends one request over a plain or TLS socket and reads the answer only as far as the blank line
 * after the headers. start() connects the signals, and the request goes out once the connection,
 * or for https the handshake, is ready. readAnswer() cuts the incoming bytes into lines for
 * takeLine(), while onError() turns socket failures into outcomes. Each of these endings passes
 * through finish(), which keeps the first outcome, drops the socket and emits done().
 */
#include "linkcheck/httpprobe.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <utility>

namespace corvana {

HttpProbe::HttpProbe(QUrl url, bool get, QByteArray userAgent, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_get(get), m_userAgent(std::move(userAgent))
{
}

HttpProbe::~HttpProbe()
{
    abort();
}

void HttpProbe::start()
{
    m_tls = m_url.scheme() == QLatin1String("https");
    const QString host = m_url.host(QUrl::FullyEncoded);
    const quint16 port = static_cast<quint16>(m_url.port(m_tls ? 443 : 80));
    if (m_tls) {
        auto* socket = new QSslSocket(this);
        m_socket = socket;
        connect(socket, &QSslSocket::encrypted, this, [this] {
            m_secured = true;
            sendRequest();
        });
        // Certificate errors are not ignored: the handshake fails and errorOccurred says so.
        connect(socket, &QAbstractSocket::connected, this, [this] { m_connected = true; });
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, [this] {
            m_connected = true;
            sendRequest();
        });
    }
    // Once this much is unread, Qt stops taking data from the system, which holds the server back.
    m_socket->setReadBufferSize(ReadBufferBytes);
    connect(m_socket, &QIODevice::readyRead, this, &HttpProbe::readAnswer);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpProbe::onError);
    if (m_tls)
        static_cast<QSslSocket*>(m_socket)->connectToHostEncrypted(host, port);
    else
        m_socket->connectToHost(host, port);
}

void HttpProbe::abort()
{
    if (!m_socket)
        return;
    // The member is cleared first, since readAnswer() tests it to see whether to go on.
    // Disconnecting keeps the signals of the socket's own abort() away, and deletion waits because
    // one of its signals may be being handled.
    QAbstractSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HttpProbe::sendRequest()
{
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without its brackets, so ::1 becomes [::1] again. This must precede
    // the port, whose colon would trigger the test too.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port() != -1)
        host += ':' + QByteArray::number(m_url.port());
    QByteArray request = (m_get ? "GET " : "HEAD ") + target + " HTTP/1.1\r\n";
    request += "Host: " + host + "\r\n";
    request += "User-Agent: " + m_userAgent + "\r\n";
    request += "Accept: */*\r\nConnection: close\r\n\r\n";
    m_socket->write(request);
}

void HttpProbe::readAnswer()
{
    char chunk[ReadBufferBytes];
    while (m_socket && m_outcome == Outcome::Pending) {
        const qint64 n = m_socket->read(chunk, sizeof chunk);
        if (n <= 0)
            return;
        // The limits are tested after the chunk's lines are taken, so headers that end within this
        // chunk still count as an answer.
        m_headBytes += n;
        qsizetype from = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (chunk[i] != '\n')
                continue;
            // m_line holds what earlier reads left: "Loca" and then "tion: /x" arrive as one line.
            m_line.append(chunk + from, i - from);
            from = i + 1;
            const QByteArray line = std::exchange(m_line, {});
            if (!takeLine(line))
                return;
        }
        m_line.append(chunk + from, n - from);
        if (m_line.size() > MaxLineBytes || m_headBytes > MaxHeadBytes) {
            finish(Outcome::Garbled);
            return;
        }
    }
}

bool HttpProbe::takeLine(const QByteArray& raw)
{
    const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
    if (!m_inHead) {
        // "HTTP/1.1 404 Not Found": the version, then exactly three digits.
        const QList<QByteArray> words = line.split(' ');
        bool ok = false;
        const int status = words.value(1).toInt(&ok);
        // The length test refuses 0404 and the lower bound 099. A missing second word is empty and
        // fails the conversion.
        if (!line.startsWith("HTTP/") || !ok || words.value(1).size() != 3 || status < 100) {
            finish(Outcome::Garbled);
            return false;
        }
        m_status = status;
        // A Location sent with an interim answer must not pass for one of the final answer.
        m_location.clear();
        m_inHead = true;
        return true;
    }
    if (line.isEmpty()) {
        // An interim answer (100 Continue, 103 Early Hints) is followed by the real one.
        if (m_status < 200) {
            m_inHead = false;
            return true;
        }
        finish(Outcome::Answered);
        return false;
    }
    // A line without a colon, or with nothing before it, is passed over. If Location is repeated,
    // the last one stands.
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.first(colon).trimmed().compare("location", Qt::CaseInsensitive) == 0)
        m_location = line.mid(colon + 1).trimmed();
    return true;
}

void HttpProbe::onError(QAbstractSocket::SocketError error)
{
    if (m_outcome != Outcome::Pending || !m_socket)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // A complete answer followed by a close is Answered, not Closed.
        readAnswer(); // what came just before the close
        if (m_outcome != Outcome::Pending)
            return;
    }
    // Taken now, because finish() lets go of the socket.
    m_errorText = m_socket->errorString();
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        finish(Outcome::NoSuchHost);
        return;
    case QAbstractSocket::ConnectionRefusedError:
        finish(Outcome::Refused);
        return;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        finish(Outcome::TlsFailure);
        return;
    case QAbstractSocket::RemoteHostClosedError:
        // Hanging up in the middle of a handshake is a failed handshake.
        finish(m_tls && m_connected && !m_secured ? Outcome::TlsFailure : Outcome::Closed);
        return;
    default:
        finish(Outcome::OtherError);
        return;
    }
}

// done() comes last, with the outcome set and the socket released. readAnswer() and onError() may
// still be on the stack and read members afterwards, so a slot must not delete the probe directly.
void HttpProbe::finish(Outcome outcome)
{
    if (m_outcome != Outcome::Pending)
        return;
    m_outcome = outcome;
    abort();
    emit done();
}

} // namespace corvana
