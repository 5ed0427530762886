#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QUrl>

namespace corvana {

// One HTTP/1.1 HEAD or GET over its own connection that ends with the response headers: only
// the status and the Location are kept, the rest goes by a line at a time and the body is never
// read. A hostile server costs at most a few kilobytes here: the socket buffers 4 KB, a header
// line longer than 16 KB or headers over 64 KB in all end the request as garbled.
// No cookies, credentials or cache: nothing is kept from one request to the next.
class HttpProbe final : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Pending,
        Answered, // status() and location() hold the answer
        NoSuchHost,
        Refused,
        TlsFailure,
        Closed,     // the connection ended before the headers did
        Garbled,    // not an HTTP answer, or headers beyond the limits
        OtherError, // errorText() says what
    };

    HttpProbe(QUrl url, bool get, QByteArray userAgent, QObject* parent = nullptr);
    ~HttpProbe() override;

    void start();
    // Closes the connection at once; done() is not emitted after it.
    void abort();

    Outcome outcome() const { return m_outcome; }
    int status() const { return m_status; }
    const QByteArray& location() const { return m_location; }
    QString errorText() const { return m_errorText; }

    static constexpr qint64 ReadBufferBytes = 4096;
    static constexpr qsizetype MaxLineBytes = 16 * 1024;
    static constexpr qint64 MaxHeadBytes = 64 * 1024;

signals:
    void done();

private:
    void sendRequest();
    void readAnswer();
    bool takeLine(const QByteArray& line); // false when the answer is complete or bad
    void onError(QAbstractSocket::SocketError error);
    void finish(Outcome outcome);

    QUrl m_url;
    bool m_get;
    QByteArray m_userAgent;
    QAbstractSocket* m_socket = nullptr;
    bool m_tls = false;
    bool m_connected = false;
    bool m_secured = false;
    QByteArray m_line;
    qint64 m_headBytes = 0;
    bool m_inHead = false; // the status line of the current answer has been read
    Outcome m_outcome = Outcome::Pending;
    int m_status = 0;
    QByteArray m_location;
    QString m_errorText;
};

} // namespace corvana
