/*
 * Schedules link checks: links wait in a queue per host, and pump() launches them within the
 * overall and per-host limits. complete() ends a job, frees its place, queues another pump() and
 * hands the verdict to settle(), which stores and announces it. When the first round runs dry,
 * pump() starts a second for the links still Unreachable, and it emits finished(false) when no
 * work is left. Results are keyed by the entry's text, while limits and silence are tracked by
 * host key. What was learnt about hosts outlives their queues and lasts until begin().
 */
#include "linkcheck/linkchecker.h"

#include "linkcheck/curlmulti.h"
#include "linkcheck/linkrequest.h"
#include "linkcheck/namelookup.h"
#include "linkcheck/resultstore.h"
#include "linkcheck/verdict.h"
#include "linkcheck/weburl.h"

#include <QDateTime>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <utility>

namespace corvana {

LinkCheckOptions LinkCheckOptions::fromEnvironment()
{
    LinkCheckOptions options;
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("CORVANA_CHECK_TIMEOUT_MS", &ok);
    // The variable can only shorten the time: 2000 gives 2000 and 4000 ms, while 20000 is ignored
    // because it is not below the default 15000.
    if (ok && ms > 0 && ms < options.timeoutMs) {
        options.timeoutMs = ms;
        options.retryTimeoutMs = 2 * ms;
    }
    return options;
}

LinkChecker::LinkChecker(QObject* parent) : LinkChecker(LinkCheckOptions{}, parent) {}

LinkChecker::LinkChecker(LinkCheckOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_multi(new CurlMulti(this)),
      m_lookup(new NameLookup(this)), m_stallTimer(new QTimer(this)), m_deferTimer(new QTimer(this))
{
    setMaxRequests(m_options.maxRequests);
    m_options.maxPerHost = std::max(1, m_options.maxPerHost);
    m_options.silentAfter = std::max(1, m_options.silentAfter);
    m_options.stallMs = std::max(1, m_options.stallMs);
    connect(m_lookup, &NameLookup::answered, this,
            [this](const QString& host, NameLookup::Answer answer) {
                onNameAnswer(host, static_cast<int>(answer));
            });
    // Looks about four times per stall period, within bounds: 10000 ms would give 2500 and is cut
    // to 1000, 400 ms gives 100.
    m_stallTimer->setInterval(std::clamp(m_options.stallMs / 4, 50, 1000));
    connect(m_stallTimer, &QTimer::timeout, this, &LinkChecker::onStallTick);
    m_deferTimer->setSingleShot(true);
    connect(m_deferTimer, &QTimer::timeout, this, &LinkChecker::onDeferredDue);
    curl_slist* resolve = nullptr;
    for (const QByteArray& entry : std::as_const(m_options.resolve))
        resolve = curl_slist_append(resolve, entry.constData());
    m_resolve = resolve;
}

LinkChecker::~LinkChecker()
{
    // What is checked is still kept, but nobody is told: whoever listens may be half gone
    // (the window that closes), and a message then would run an event loop over it.
    blockSignals(true);
    // Transfers go first, since curl refuses to free a share that is still in use.
    stopAll();
    m_retired.clear();
    if (m_share)
        curl_share_cleanup(static_cast<CURLSH*>(m_share));
    curl_slist_free_all(static_cast<curl_slist*>(m_resolve));
}

void LinkChecker::setStore(std::unique_ptr<ResultStore> store)
{
    m_store = std::move(store);
}

void LinkChecker::setMaxRequests(int requests)
{
    m_options.maxRequests =
        std::clamp(requests, LinkCheckOptions::MinConnections, LinkCheckOptions::MaxConnections);
    // Enough idle connections for reuse, few enough that 100,000 hosts keep memory flat.
    curl_multi_setopt(m_multi->handle(), CURLMOPT_MAXCONNECTS, long(2 * m_options.maxRequests));
}

QUrl LinkChecker::addressOf(const QString& text) const
{
    return ReadWebAddress(m_addressOf ? m_addressOf(text) : text);
}

// Prepares what start() and startAgain() have in common. The results are left alone, because
// startAgain() keeps them. A check cut off here ends without finished(), which only cancel() and
// pump() emit.
void LinkChecker::begin()
{
    stopAll();
    m_total = 0;
    m_done = 0;
    m_answered.clear();
    m_getOnly.clear();
    m_givenUp.clear();
    m_noNameAt.clear();
    m_noNameUrls.clear();
    m_clock.start();
    // Each check gets a new share, so cookies and looked-up addresses do not carry over. stopAll()
    // has already dropped the transfers that could hold the old one.
    if (m_share)
        curl_share_cleanup(static_cast<CURLSH*>(m_share));
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    m_share = share;
    m_httpProxy = ProxyFromEnvironment(QStringLiteral("http"));
    m_httpsProxy = ProxyFromEnvironment(QStringLiteral("https"));
    m_noProxy = NoProxyFromEnvironment();
}

void LinkChecker::start(const QStringList& urls, Reuse reuse)
{
    begin();
    m_results.clear();
    m_round = 1;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Widened before multiplying so that a large number of days cannot overflow an int; 7 days
    // make 604800 seconds.
    const qint64 freshSeconds = qint64(m_options.freshDays) * 24 * 3600;
    QSet<QString> queued;
    for (const QString& text : urls) {
        if (queued.contains(text))
            continue;
        queued.insert(text);
        const QUrl url = addressOf(text);
        if (!IsWebScheme(url)) {
            m_results.set(text, {LinkState::NotChecked, 0, {}, {}});
            continue;
        }
        // Counted before the link can be settled, so done does not run ahead of total. NotChecked
        // entries stay out of both.
        ++m_total;
        if (reuse == Reuse::FreshResults && m_store) {
            const auto stored = m_store->find(text);
            // Only good verdicts are reused. One exactly freshDays old is asked again, as is one
            // dated more than 60 seconds ahead, which a clock set back can leave behind.
            if (stored &&
                (stored->result.state == LinkState::Ok ||
                 stored->result.state == LinkState::Moved) &&
                now - stored->checkedAt < freshSeconds && stored->checkedAt <= now + 60) {
                // Set directly rather than through settle(), which would store it with the present
                // time and so keep renewing its age.
                m_results.set(text, stored->result);
                ++m_done;
                continue;
            }
        }
        const QString host = url.host();
        if (!url.isValid() || host.isEmpty()) {
            settle(text, Uncertain(QStringLiteral("not a valid address")));
        } else if (IsReservedInvalid(host)) {
            settle(text, {LinkState::Dead, 0, QStringLiteral("no such host"), {}});
        } else {
            enqueue(text, HostKey(url));
        }
    }
    m_running = true;
    m_stallTimer->start();
    emit progress(m_done, m_total);
    // Queued even when nothing waits, so that an empty list also ends with finished(false), from
    // the event loop.
    queuePump();
}

void LinkChecker::startAgain(const QStringList& urls)
{
    begin();
    // Starting in round 2 keeps pump() from adding another round.
    m_round = 2;
    QSet<QString> queued;
    for (const QString& text : urls) {
        const QUrl url = addressOf(text);
        // Texts that cannot be asked are skipped without a new verdict, so their earlier results
        // stay.
        if (queued.contains(text) || !IsWebScheme(url) || !url.isValid() || url.host().isEmpty())
            continue;
        queued.insert(text);
        ++m_total;
        enqueue(text, HostKey(url));
    }
    m_running = true;
    m_stallTimer->start();
    emit progress(m_done, m_total);
    queuePump();
}

void LinkChecker::enqueue(const QString& url, const QString& hostKey)
{
    m_hosts[hostKey].waiting.append(url);
    markReady(hostKey);
}

void LinkChecker::queuePump()
{
    // Many completions in one event lead to a single pump(), which runs from the event loop and
    // not inside a curl callback.
    if (!m_pumpQueued) {
        m_pumpQueued = true;
        QMetaObject::invokeMethod(this, &LinkChecker::pump, Qt::QueuedConnection);
    }
}

void LinkChecker::cancel()
{
    const bool wasRunning = m_running;
    stopAll();
    if (wasRunning)
        emit finished(true);
}

void LinkChecker::clear()
{
    cancel();
    m_results.clear();
    m_total = 0;
    m_done = 0;
}

void LinkChecker::dropTransfer(Job& job)
{
    if (!job.easy)
        return;
    // The handle must leave the multi interface before it is cleaned up; this also discards its
    // callback. The null pointer makes a second call harmless.
    m_multi->remove(job.easy);
    curl_easy_cleanup(job.easy);
    job.easy = nullptr;
}

// Leaves m_retired alone, since a listener may cancel from a signal sent while a finished job is
// still on the stack. m_pumpQueued also stays: a pump() already posted returns at once, or serves
// the check started meanwhile.
void LinkChecker::stopAll()
{
    for (const auto& job : m_jobs)
        dropTransfer(*job);
    m_jobs.clear();
    m_hosts.clear();
    m_readyHosts.clear();
    // These lists point into m_jobs and must be emptied along with it.
    m_awaitingName.clear();
    m_deferred.clear();
    m_deferTimer->stop();
    m_stallTimer->stop();
    m_lookup->forget();
    if (m_store && !m_store->commit()) {
        emit storeProblem(m_store->error());
        m_store.reset();
    }
    m_running = false;
    m_round = 0;
}

void LinkChecker::markReady(const QString& hostKey)
{
    Host& host = m_hosts[hostKey];
    // The flag keeps a host in m_readyHosts at most once. A host at its limit stays out until
    // complete() frees a place.
    if (!host.ready && !host.waiting.isEmpty() && host.active < m_options.maxPerHost) {
        host.ready = true;
        m_readyHosts.push_back(hostKey);
    }
}

void LinkChecker::pump()
{
    m_pumpQueued = false;
    m_retired.clear();
    if (!m_running)
        return;
    while (static_cast<int>(m_jobs.size()) < m_options.maxRequests && !m_readyHosts.empty()) {
        const QString hostKey = m_readyHosts.front();
        m_readyHosts.pop_front();
        Host& host = m_hosts[hostKey];
        host.ready = false;
        // A host given up while it stood in line has no links left; if its entry was erased, the
        // lookup above made an empty one.
        if (host.waiting.isEmpty())
            continue;
        QString url = host.waiting.takeFirst();
        // Counted before markReady(), which puts the host at the back, so hosts take turns. With
        // two per host, A holding three links and B one, the order is A1, B1, A2; A3 waits until a
        // job of A completes.
        ++host.active;
        markReady(hostKey);
        launch(url, hostKey);
    }
    // Deferred links count as work left, or the check would end before their recheck is due.
    if (m_jobs.empty() && m_readyHosts.empty() && m_deferred.empty()) {
        if (m_round == 1) {
            startSecondRound();
            // When no link qualifies for a second round, the check ends right here.
            if (!m_readyHosts.empty() || !m_deferred.empty()) {
                queuePump();
                return;
            }
        }
        // The state is reset and the store committed before the signal, so a slot on finished()
        // can start the next check.
        m_running = false;
        m_round = 0;
        m_hosts.clear();
        m_stallTimer->stop();
        if (m_store && !m_store->commit()) {
            emit storeProblem(m_store->error());
            m_store.reset();
        }
        emit finished(false);
    }
}

void LinkChecker::startSecondRound()
{
    m_round = 2;
    // Clears the time-out counts and silent marks, so hosts start the second round afresh;
    // m_givenUp and m_answered remain.
    m_hosts.clear();
    m_lookup->forget();
    qint64 again = 0;
    const qint64 now = m_clock.elapsed();
    for (const QString& text : m_results.urlsIn(LinkState::Unreachable)) {
        const QString hostKey = HostKey(addressOf(text));
        // A host that still has not said a word keeps its verdict.
        if (m_givenUp.contains(hostKey) && !m_answered.contains(hostKey))
            continue;
        ++again;
        // "No such name" is believed only when the resolver says it again a while later.
        const auto noName = m_noNameUrls.constFind(text);
        // With the default 30000 ms, a name first reported missing at 5000 is due at 35000: at
        // 20000 the link is deferred, at 40000 it is queued at once.
        if (noName != m_noNameUrls.constEnd() && *noName + m_options.nameRecheckMs > now) {
            m_deferred.push_back({*noName + m_options.nameRecheckMs, text, hostKey});
            continue;
        }
        enqueue(text, hostKey);
    }
    if (!m_deferred.empty())
        onDeferredDue();
    if (again > 0) {
        // The total grows while done stands: 100 of 100 with 8 links to repeat becomes 100 of 108.
        m_total += again;
        emit progress(m_done, m_total);
    }
}

// Queues the links whose time has come and sets the single-shot timer for the earliest of the
// rest. With links due at 35000 and 42000, a call at 35000 queues the first and waits 7000 ms. A
// call that comes too early merely sets the timer again.
void LinkChecker::onDeferredDue()
{
    const qint64 now = m_clock.elapsed();
    qint64 next = -1;
    std::vector<Deferred> later;
    for (Deferred& d : m_deferred) {
        if (d.dueMs <= now) {
            enqueue(d.url, d.hostKey);
        } else {
            next = next < 0 ? d.dueMs : std::min(next, d.dueMs);
            later.push_back(std::move(d));
        }
    }
    m_deferred = std::move(later);
    if (next >= 0)
        m_deferTimer->start(static_cast<int>(next - now));
    queuePump();
}

void LinkChecker::settle(const QString& url, LinkResult result)
{
    // Stored before the result is moved into m_results. The first failure drops the store, so it
    // is reported once and the check goes on without it.
    if (m_store && !m_store->put(url, result, QDateTime::currentSecsSinceEpoch())) {
        emit storeProblem(m_store->error());
        m_store.reset();
    }
    m_results.set(url, std::move(result));
    ++m_done;
    emit linkChecked(url);
    emit progress(m_done, m_total);
}

void LinkChecker::hostSilent(Host& host, const QString& hostKey)
{
    host.silent = true;
    m_givenUp.insert(hostKey);
    // Emptying the queue is what keeps pump() from launching these links. Jobs of this host
    // already running go on to their own end.
    const QList<QString> waiting = std::exchange(host.waiting, {});
    for (const QString& url : waiting) {
        if (m_round == 1) {
            settle(url, Unreachable(QStringLiteral("host not answering")));
        } else {
            // The first round's verdict stands.
            ++m_done;
        }
    }
    if (!waiting.isEmpty() && m_round == 2)
        emit progress(m_done, m_total);
}

void LinkChecker::complete(Job& job, LinkResult result, bool timedOut)
{
    dropTransfer(job);
    // Copied, so that nothing below depends on how long the job lives.
    const QString url = job.url;
    const QString hostKey = job.hostKey;

    const auto it = m_hosts.find(hostKey);
    if (it != m_hosts.end()) {
        Host& host = it->second;
        --host.active;
        // Any end other than a time-out breaks the row. With silentAfter at 3, two time-outs, a
        // refusal and another time-out count as 1; three in a row give the host up, unless it has
        // ever answered in this check.
        if (!timedOut)
            host.timeoutsInRow = 0;
        else if (++host.timeoutsInRow >= m_options.silentAfter && !host.silent &&
                 !m_answered.contains(hostKey))
            hostSilent(host, hostKey);
        // An idle host's entry is dropped to keep the map small, and its time-out count goes with
        // it.
        if (host.waiting.isEmpty() && host.active == 0)
            m_hosts.erase(it);
        else
            markReady(hostKey);
    }
    // The job may be on the stack (curl's callback called us): it goes after this event.
    const auto owned = std::find_if(m_jobs.begin(), m_jobs.end(),
                                    [&job](const auto& p) { return p.get() == &job; });
    if (owned != m_jobs.end()) {
        m_retired.push_back(std::move(*owned));
        m_jobs.erase(owned);
    }
    queuePump();
    // Comes last, because its signals may reach a listener that cancels or restarts the check.
    settle(url, std::move(result));
}

} // namespace corvana
