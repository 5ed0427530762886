#pragma once

#include "linkcheck/linkresult.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace corvana {

struct LinkCheckOptions
{
    int timeoutMs = 15000; // per link, all its requests and redirects together
    int maxRequests = 16;
    int maxPerHost = 2;
    int maxHops = 10;

    // The defaults, with CORVANA_CHECK_TIMEOUT_MS (a whole number of milliseconds, at most the
    // default) shortening the time-out, so that tests need not wait 15 s for a silent server.
    static LinkCheckOptions fromEnvironment();
};

// Checks web links concurrently without blocking the event loop: HEAD first, GET up to the
// headers where HEAD is refused, redirects followed by hand. Each request is an HttpProbe of its
// own rather than a QNetworkAccessManager reply: the manager reads header lines without limit on
// one shared thread, so a single server sending endless headers stalls every other check, and it
// keeps a connection per host, which runs out of file handles on 100,000 hosts. Each distinct URL
// text is checked once; entries that are not http: or https: become NotChecked at once.
class LinkChecker final : public QObject
{
    Q_OBJECT

public:
    explicit LinkChecker(QObject* parent = nullptr);
    explicit LinkChecker(LinkCheckOptions options, QObject* parent = nullptr);
    ~LinkChecker() override;

    // Forgets earlier results and checks these URLs; a check already running is cancelled.
    void start(const QStringList& urls);
    // Stops at once; the results so far stay. Emits finished(true) when a check was running.
    void cancel();
    // Forgets all results, cancelling a running check (another document was opened).
    void clear();

    // Turns an entry's text into the address to ask, e.g. decoding "&amp;"; results stay keyed
    // by the entry's text. By default the text is the address.
    void setAddressOf(std::function<QString(const QString&)> addressOf)
    {
        m_addressOf = std::move(addressOf);
    }

    bool isRunning() const { return m_running; }
    const LinkResults& results() const { return m_results; }
    LinkState state(const QString& url) const { return m_results.state(url); }
    const LinkCheckOptions& options() const { return m_options; }

signals:
    // done of total distinct web links have a result.
    void progress(qint64 done, qint64 total);
    void linkChecked(const QString& url);
    void finished(bool cancelled);

private:
    struct Job;
    struct Host
    {
        QList<QString> waiting; // far smaller than a deque when most hosts have one link
        int active = 0;
        bool ready = false;
    };

    void pump();
    void launch(const QString& url, const QString& hostKey);
    void send(Job& job);
    void onProbeDone(Job& job);
    void onResponse(Job& job, int status, const QByteArray& location);
    void complete(Job& job, LinkResult result);
    void dropProbe(Job& job);
    void markReady(const QString& hostKey);
    void stopAll();

    QUrl addressOf(const QString& text) const;

    LinkCheckOptions m_options;
    std::function<QString(const QString&)> m_addressOf;
    LinkResults m_results;
    std::unordered_map<QString, Host> m_hosts;
    std::deque<QString> m_readyHosts;
    std::vector<std::unique_ptr<Job>> m_jobs;
    std::vector<std::unique_ptr<Job>> m_retired; // finished, freed once off the stack
    qint64 m_total = 0;
    qint64 m_done = 0;
    bool m_running = false;
    bool m_pumpQueued = false;
};

} // namespace corvana
