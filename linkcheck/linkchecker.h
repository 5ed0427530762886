#pragma once

#include "linkcheck/linkresult.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace corvana {

class CurlMulti;
class NameLookup;
class ResultStore;

struct LinkCheckOptions
{
    int timeoutMs = 15000;      // per link, all its requests and redirects together
    int retryTimeoutMs = 30000; // the same in the second round
    int maxRequests = 16;
    int maxPerHost = 2; // a host is a name and a port
    int maxHops = 10;
    int silentAfter = 3;       // time-outs in a row after which a host's other links are not asked
    int stallSeconds = 10;     // less than a byte a second for this long is a time-out
    int freshDays = 7;         // stored OK and Moved results younger than this are not asked again
    QByteArray caFile;         // certificates to trust in place of the system's (tests)
    QList<QByteArray> resolve; // "host:port:address" answered without a look-up (tests)

    // The defaults, with CORVANA_CHECK_TIMEOUT_MS (a whole number of milliseconds, at most the
    // default) shortening the time-out, and the second round's with it, so that tests need not
    // wait 15 s for a silent server.
    static LinkCheckOptions fromEnvironment();
};

// Checks web links concurrently over libcurl's multi interface without blocking the event loop:
// HEAD first, GET up to the headers where HEAD does not say 2xx or 3xx or does not answer in
// time, redirects followed by hand so that each hop can be judged. Only what is gone is Dead;
// links without an answer are asked once more in a second round, one at a time per host, before
// they stand as Unreachable. Each distinct URL text is checked once; entries that are not http:
// or https: become NotChecked at once.
class LinkChecker final : public QObject
{
    Q_OBJECT

public:
    enum class Reuse {
        AskAll,
        FreshResults, // stored OK and Moved results within freshDays stand without asking
    };

    explicit LinkChecker(QObject* parent = nullptr);
    explicit LinkChecker(LinkCheckOptions options, QObject* parent = nullptr);
    ~LinkChecker() override;

    // Forgets earlier results and checks these URLs; a check already running is cancelled.
    void start(const QStringList& urls, Reuse reuse = Reuse::AskAll);
    // Stops at once; the results so far stay. Emits finished(true) when a check was running.
    void cancel();
    // Forgets all results, cancelling a running check (another document was opened).
    void clear();

    // Where results are kept between sessions; none by default.
    void setStore(std::unique_ptr<ResultStore> store);
    bool hasStore() const { return m_store != nullptr; }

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
    // done of total links asked in this check (the second round adds its own).
    void progress(qint64 done, qint64 total);
    void linkChecked(const QString& url);
    void finished(bool cancelled);
    // The result store failed and is no longer used; the check goes on.
    void storeProblem(const QString& message);

private:
    struct Job;
    struct Host
    {
        QList<QString> waiting; // far smaller than a deque when most hosts have one link
        int active = 0;
        bool ready = false;
        int timeoutsInRow = 0;
        bool silent = false; // its waiting links are not asked
    };

    void pump();
    void queuePump();
    void enqueue(const QString& url, const QString& hostKey);
    void launch(const QString& url, const QString& hostKey);
    void send(Job& job);
    void onDone(Job& job, int code);
    void onResponse(Job& job, long status, const QByteArray& redirect);
    void onTimeout(Job& job, bool noAddress);
    void onNameAnswer(const QString& host, int answer);
    void complete(Job& job, LinkResult result);
    void settle(const QString& url, LinkResult result);
    void hostSilent(Host& host);
    void startSecondRound();
    void markReady(const QString& hostKey);
    void stopAll();
    void dropTransfer(Job& job);
    int perHost() const;

    LinkCheckOptions m_options;
    std::function<QString(const QString&)> m_addressOf;
    LinkResults m_results;
    CurlMulti* m_multi;
    NameLookup* m_lookup;
    void* m_share = nullptr; // the cookie store and DNS cache of one check
    void* m_resolve = nullptr;
    QByteArray m_httpProxy;
    QByteArray m_httpsProxy;
    QByteArray m_noProxy;
    std::unique_ptr<ResultStore> m_store;
    std::unordered_map<QString, Host> m_hosts;
    std::deque<QString> m_readyHosts;
    std::vector<std::unique_ptr<Job>> m_jobs;
    std::vector<std::unique_ptr<Job>> m_retired; // finished, freed once off the stack
    QHash<QString, QList<Job*>> m_awaitingName;
    QSet<QString> m_noSuchName; // links whose host the resolver said did not exist, round one
    qint64 m_total = 0;
    qint64 m_done = 0;
    int m_round = 0;
    bool m_running = false;
    bool m_pumpQueued = false;
};

} // namespace corvana
