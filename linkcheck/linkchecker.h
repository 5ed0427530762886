#pragma once

#include "linkcheck/linkresult.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

class QTimer;

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace corvana {

class CurlMulti;
class NameLookup;
class ResultStore;
struct CurlReport;
struct LinkJob;

struct LinkCheckOptions
{
    int timeoutMs = 15000;      // per link, for the first byte of an answer and the rest of it
    int retryTimeoutMs = 30000; // the same in the second round
    int connectMs = 10000;      // to make a connection, within the above
    int maxRequests = 64;
    int maxPerHost = 2; // a host is a name and a port
    int maxHops = 10;
    int silentAfter = 3; // time-outs in a row after which a host that never answered is given up
    int stallMs = 10000; // nothing received for this long after the first byte is a time-out
    int nameRecheckMs = 30000; // "no such name" stands only when said again this much later
    int freshDays = 7;         // stored OK and Moved results younger than this are not asked again
    QByteArray caFile;         // certificates to trust in place of the system's (tests)
    QList<QByteArray> resolve; // "host:port:address" answered without a look-up (tests)

    // The defaults, with CORVANA_CHECK_TIMEOUT_MS (a whole number of milliseconds, at most the
    // default) shortening the time-out, and the second round's with it, so that tests need not
    // wait 15 s for a silent server.
    static LinkCheckOptions fromEnvironment();
    // The number of requests at once a setting may ask for.
    static constexpr int MinConnections = 1;
    static constexpr int MaxConnections = 256;
};

// Checks web links concurrently over libcurl's multi interface without blocking the event loop:
// HEAD first, GET up to the headers where HEAD does not say 2xx or 3xx or does not answer in
// time, redirects followed by hand so that each hop can be judged. Only what is gone is Dead;
// links without an answer are asked once more in a second round before they stand as
// Unreachable. A host is given up only while it has answered nothing at all. Each distinct URL text
// is checked once; entries that are not http: or https: become NotChecked at once.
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
    // Asks these URLs again as the second round does (GET, its time), keeping other results.
    void startAgain(const QStringList& urls);
    // At most this many requests at once (from the settings file), for the next check.
    void setMaxRequests(int requests);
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
    using Job = LinkJob;
    struct Host
    {
        QList<QString> waiting; // far smaller than a deque when most hosts have one link
        int active = 0;
        bool ready = false;
        int timeoutsInRow = 0;
        bool silent = false; // its waiting links are not asked
    };
    struct Deferred
    {
        qint64 dueMs;
        QString url;
        QString hostKey;
    };

    void begin();
    void pump();
    void queuePump();
    void enqueue(const QString& url, const QString& hostKey);
    void launch(const QString& url, const QString& hostKey);
    void send(Job& job);
    void onDone(Job& job, const CurlReport& report);
    void onResponse(Job& job, const CurlReport& report);
    void onNameAnswer(const QString& host, int answer);
    void onStallTick();
    void onDeferredDue();
    void complete(Job& job, LinkResult result, bool timedOut = false);
    void settle(const QString& url, LinkResult result);
    void hostSilent(Host& host, const QString& hostKey);
    void startSecondRound();
    void markReady(const QString& hostKey);
    void stopAll();
    void dropTransfer(Job& job);
    QUrl addressOf(const QString& text) const;

    LinkCheckOptions m_options;
    std::function<QString(const QString&)> m_addressOf;
    LinkResults m_results;
    CurlMulti* m_multi;
    NameLookup* m_lookup;
    QTimer* m_stallTimer;
    QTimer* m_deferTimer;
    QElapsedTimer m_clock;   // since the check began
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
    // What this check learnt about hosts, over both rounds.
    QSet<QString> m_answered;            // host keys that sent any answer
    QSet<QString> m_getOnly;             // host keys that answered GET after ignoring HEAD
    QSet<QString> m_givenUp;             // host keys given up as silent
    QHash<QString, qint64> m_noNameAt;   // host name: when the resolver first said it did not exist
    QHash<QString, qint64> m_noNameUrls; // links that ended so in round one: when
    std::vector<Deferred> m_deferred;    // second asks that wait for the name's second chance
    qint64 m_total = 0;
    qint64 m_done = 0;
    int m_round = 0;
    bool m_running = false;
    bool m_pumpQueued = false;
};

} // namespace corvana
