#include "linkcheck/linkchecker.h"

#include "linkcheck/curlmulti.h"
#include "linkcheck/namelookup.h"
#include "linkcheck/resultstore.h"
#include "linkcheck/weburl.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHostAddress>

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <utility>

#ifndef CORVANA_VERSION
#define CORVANA_VERSION "0"
#endif

namespace corvana {

namespace {

constexpr qint64 MaxHeadBytes = 64 * 1024;
constexpr const char* UserAgent = "Corvana/" CORVANA_VERSION;

// An address as curl reads it, without credentials or fragment: a check never logs in.
struct Target
{
    QByteArray url;
    QString scheme;
    QString host;
    bool valid = false;
};

Target ReadTarget(const QByteArray& address)
{
    Target target;
    CURLU* parsed = curl_url();
    if (curl_url_set(parsed, CURLUPART_URL, address.constData(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) == CURLUE_OK) {
        curl_url_set(parsed, CURLUPART_USER, nullptr, 0);
        curl_url_set(parsed, CURLUPART_PASSWORD, nullptr, 0);
        curl_url_set(parsed, CURLUPART_FRAGMENT, nullptr, 0);
        char* url = nullptr;
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(parsed, CURLUPART_URL, &url, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            target.url = url;
            target.scheme = QString::fromLatin1(scheme).toLower();
            target.host = QString::fromUtf8(host).toLower();
            if (target.host.startsWith(QLatin1Char('[')))
                target.host = target.host.mid(1, target.host.size() - 2);
            target.valid = !target.host.isEmpty();
        }
        curl_free(url);
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(parsed);
    return target;
}

LinkResult Verdict(LinkState state, QString reason, long status = 0)
{
    return {state, static_cast<int>(status), std::move(reason), {}};
}

LinkResult Unreachable(QString reason)
{
    return Verdict(LinkState::Unreachable, std::move(reason));
}

LinkResult Uncertain(QString reason, long status = 0)
{
    return Verdict(LinkState::Uncertain, std::move(reason), status);
}

bool IsRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// OpenSSL's verify results that a person can act on; the rest is a failed handshake.
QString CertificateReason(long verifyResult)
{
    switch (verifyResult) {
    case 0:  // curl's own host name check failed
    case 62: // X509_V_ERR_HOSTNAME_MISMATCH
        return QStringLiteral("TLS failure: wrong host");
    case 10: // X509_V_ERR_CERT_HAS_EXPIRED
        return QStringLiteral("TLS failure: certificate expired");
    case 9: // X509_V_ERR_CERT_NOT_YET_VALID
        return QStringLiteral("TLS failure: certificate not yet valid");
    case 18: // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
    case 19: // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
        return QStringLiteral("TLS failure: self-signed certificate");
    case 20: // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
    case 21: // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
        return QStringLiteral("TLS failure: unknown certificate authority");
    case 23: // X509_V_ERR_CERT_REVOKED
        return QStringLiteral("TLS failure: certificate revoked");
    default:
        return QStringLiteral("TLS failure: certificate not trusted");
    }
}

} // namespace

struct LinkChecker::Job
{
    LinkChecker* owner = nullptr;
    QString url; // the key, as the entry holds it
    QString hostKey;
    QString originHost;
    bool originLocal = false;
    Target current;
    QHash<QByteArray, int> visits;
    int hops = 0;
    int round = 1;
    bool useGet = false;
    bool permanentSoFar = true;
    QString movedTo;
    QDeadlineTimer deadline;
    int budgetMs = 0;
    // One request's state.
    CURL* easy = nullptr;
    qint64 headBytes = 0;
    bool headTooLong = false;
    bool bodyStarted = false;
    bool blockLocal = false; // a redirect left the link's host: no hop into the local network
    bool hitLocal = false;
    std::array<char, CURL_ERROR_SIZE> errors{};

    static size_t onHeader(char*, size_t size, size_t count, void* self)
    {
        Job& job = *static_cast<Job*>(self);
        job.headBytes += static_cast<qint64>(size * count);
        if (job.headBytes > MaxHeadBytes) {
            job.headTooLong = true;
            return 0;
        }
        return size * count;
    }
    // The headers are all a check wants: the first byte of a body ends the request.
    static size_t onBody(char*, size_t, size_t, void* self)
    {
        static_cast<Job*>(self)->bodyStarted = true;
        return 0;
    }
    static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address)
    {
        Job& job = *static_cast<Job*>(self);
        if (purpose == CURLSOCKTYPE_IPCXN && job.blockLocal &&
            IsLocalHost(QHostAddress(&address->addr).toString())) {
            job.hitLocal = true;
            return CURL_SOCKET_BAD;
        }
        return socket(address->family, address->socktype, address->protocol);
    }
};

LinkCheckOptions LinkCheckOptions::fromEnvironment()
{
    LinkCheckOptions options;
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("CORVANA_CHECK_TIMEOUT_MS", &ok);
    if (ok && ms > 0 && ms < options.timeoutMs) {
        options.timeoutMs = ms;
        options.retryTimeoutMs = 2 * ms;
    }
    return options;
}

LinkChecker::LinkChecker(QObject* parent) : LinkChecker(LinkCheckOptions{}, parent) {}

LinkChecker::LinkChecker(LinkCheckOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_multi(new CurlMulti(this)),
      m_lookup(new NameLookup(this))
{
    m_options.maxRequests = std::max(1, m_options.maxRequests);
    m_options.maxPerHost = std::max(1, m_options.maxPerHost);
    m_options.silentAfter = std::max(1, m_options.silentAfter);
    // Enough idle connections for reuse, few enough that 100,000 hosts keep memory flat.
    curl_multi_setopt(m_multi->handle(), CURLMOPT_MAXCONNECTS, long(2 * m_options.maxRequests));
    connect(m_lookup, &NameLookup::answered, this,
            [this](const QString& host, NameLookup::Answer answer) {
                onNameAnswer(host, static_cast<int>(answer));
            });
    curl_slist* resolve = nullptr;
    for (const QByteArray& entry : std::as_const(m_options.resolve))
        resolve = curl_slist_append(resolve, entry.constData());
    m_resolve = resolve;
}

LinkChecker::~LinkChecker()
{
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

void LinkChecker::start(const QStringList& urls, Reuse reuse)
{
    stopAll();
    m_results.clear();
    m_noSuchName.clear();
    m_total = 0;
    m_done = 0;
    m_round = 1;
    if (m_share)
        curl_share_cleanup(static_cast<CURLSH*>(m_share));
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    m_share = share;
    m_httpProxy = ProxyFromEnvironment(QStringLiteral("http"));
    m_httpsProxy = ProxyFromEnvironment(QStringLiteral("https"));
    m_noProxy = NoProxyFromEnvironment();

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 freshSeconds = qint64(m_options.freshDays) * 24 * 3600;
    QSet<QString> queued;
    for (const QString& text : urls) {
        if (queued.contains(text))
            continue;
        queued.insert(text);
        const QUrl url = ReadWebAddress(m_addressOf ? m_addressOf(text) : text);
        if (!IsWebScheme(url)) {
            m_results.set(text, {LinkState::NotChecked, 0, {}, {}});
            continue;
        }
        ++m_total;
        if (reuse == Reuse::FreshResults && m_store) {
            const auto stored = m_store->find(text);
            if (stored &&
                (stored->result.state == LinkState::Ok ||
                 stored->result.state == LinkState::Moved) &&
                now - stored->checkedAt < freshSeconds && stored->checkedAt <= now + 60) {
                m_results.set(text, stored->result);
                ++m_done;
                continue;
            }
        }
        const QString host = url.host();
        if (!url.isValid() || host.isEmpty()) {
            settle(text, Uncertain(QStringLiteral("not a valid address")));
        } else if (IsReservedInvalid(host)) {
            settle(text, Verdict(LinkState::Dead, QStringLiteral("no such host")));
        } else {
            enqueue(text, HostKey(url));
        }
    }
    m_running = true;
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
    if (!m_pumpQueued) {
        m_pumpQueued = true;
        QMetaObject::invokeMethod(this, &LinkChecker::pump, Qt::QueuedConnection);
    }
}

void LinkChecker::cancel()
{
    if (!m_running)
        return;
    stopAll();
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
    m_multi->remove(job.easy);
    curl_easy_cleanup(job.easy);
    job.easy = nullptr;
}

void LinkChecker::stopAll()
{
    for (const auto& job : m_jobs)
        dropTransfer(*job);
    m_jobs.clear();
    m_hosts.clear();
    m_readyHosts.clear();
    m_awaitingName.clear();
    m_lookup->forget();
    if (m_store && !m_store->commit()) {
        emit storeProblem(m_store->error());
        m_store.reset();
    }
    m_running = false;
    m_round = 0;
}

int LinkChecker::perHost() const
{
    return m_round == 1 ? m_options.maxPerHost : 1;
}

void LinkChecker::markReady(const QString& hostKey)
{
    Host& host = m_hosts[hostKey];
    if (!host.ready && !host.waiting.isEmpty() && host.active < perHost()) {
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
        if (host.waiting.isEmpty())
            continue;
        QString url = host.waiting.takeFirst();
        ++host.active;
        markReady(hostKey);
        launch(url, hostKey);
    }
    if (m_jobs.empty() && m_readyHosts.empty()) {
        if (m_round == 1) {
            startSecondRound();
            if (!m_readyHosts.empty()) {
                queuePump();
                return;
            }
        }
        m_running = false;
        m_round = 0;
        m_hosts.clear();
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
    m_hosts.clear();
    m_lookup->forget();
    qint64 again = 0;
    for (const QString& text : m_results.urlsIn(LinkState::Unreachable)) {
        const QUrl url = ReadWebAddress(m_addressOf ? m_addressOf(text) : text);
        enqueue(text, HostKey(url));
        ++again;
    }
    if (again > 0) {
        m_total += again;
        emit progress(m_done, m_total);
    }
}

void LinkChecker::launch(const QString& url, const QString& hostKey)
{
    auto owned = std::make_unique<Job>();
    Job& job = *owned;
    m_jobs.push_back(std::move(owned));
    job.owner = this;
    job.url = url;
    job.hostKey = hostKey;
    job.round = m_round;
    // The second round asks as a browser would, with the whole time for one GET.
    job.useGet = m_round == 2;
    job.budgetMs = m_round == 1 ? m_options.timeoutMs : m_options.retryTimeoutMs;
    job.deadline = QDeadlineTimer(job.budgetMs);
    job.current = ReadTarget(WebAddressRequest(m_addressOf ? m_addressOf(url) : url));
    job.originHost = job.current.host;
    job.originLocal = IsLocalHost(job.originHost);
    if (!job.current.valid || !IsWebSchemeName(job.current.scheme)) {
        complete(job, Uncertain(QStringLiteral("not a valid address")));
        return;
    }
    job.visits[job.current.url] = 1;
    send(job);
}

void LinkChecker::send(Job& job)
{
    const qint64 left = job.deadline.remainingTime();
    if (left <= 0) {
        onTimeout(job, false);
        return;
    }
    // HEAD gets half the time, so that a server that never answers it can still answer GET.
    const qint64 timeout = job.useGet ? left : std::min<qint64>(left, job.budgetMs / 2);
    job.headBytes = 0;
    job.headTooLong = false;
    job.bodyStarted = false;
    job.hitLocal = false;
    job.errors.fill(0);

    CURL* easy = curl_easy_init();
    job.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, job.current.url.constData());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &job);
    curl_easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH*>(m_share));
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookies for this check only
    curl_easy_setopt(easy, CURLOPT_USERAGENT, UserAgent);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (job.useGet)
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    else
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(timeout));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(m_options.stallSeconds));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Job::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Job::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job.errors.data());
    // The proxies as the desktop sets them, upper-case names too; curl takes only some.
    const QByteArray& proxy =
        job.current.scheme == QLatin1String("https") ? m_httpsProxy : m_httpProxy;
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.constData());
    if (!m_noProxy.isEmpty())
        curl_easy_setopt(easy, CURLOPT_NOPROXY, m_noProxy.constData());
    if (job.blockLocal && proxy.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Job::onOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &job);
    }
    if (!m_options.caFile.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, m_options.caFile.constData());
    if (m_resolve)
        curl_easy_setopt(easy, CURLOPT_RESOLVE, static_cast<curl_slist*>(m_resolve));
    m_multi->add(easy, [this, &job](CURLcode code) { onDone(job, code); });
}

void LinkChecker::onDone(Job& job, int result)
{
    const auto code = static_cast<CURLcode>(result);
    CURL* easy = job.easy;
    job.easy = nullptr;
    long status = 0;
    long verify = 0;
    char* redirect = nullptr;
    char* ip = nullptr;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify);
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect);
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip);
    const QByteArray redirectUrl(redirect);
    const bool noAddress = !ip || !*ip;
    curl_easy_cleanup(easy);

    Host* host = nullptr;
    if (const auto it = m_hosts.find(job.hostKey); it != m_hosts.end())
        host = &it->second;
    if (host && code != CURLE_OPERATION_TIMEDOUT)
        host->timeoutsInRow = 0;

    const bool answered = !job.headTooLong && status > 0 &&
                          (code == CURLE_OK || (code == CURLE_WRITE_ERROR && job.bodyStarted));
    if (answered) {
        onResponse(job, status, redirectUrl);
        return;
    }
    if (job.headTooLong) {
        complete(job, Uncertain(QStringLiteral("garbled answer")));
        return;
    }
    if (job.hitLocal) {
        complete(job, Uncertain(QStringLiteral("redirect to a local address")));
        return;
    }
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        onTimeout(job, noAddress);
        return;
    case CURLE_COULDNT_RESOLVE_HOST:
        m_awaitingName[job.current.host].append(&job);
        m_lookup->ask(job.current.host);
        return;
    case CURLE_COULDNT_RESOLVE_PROXY:
        complete(job, Unreachable(QStringLiteral("proxy not found")));
        return;
    case CURLE_COULDNT_CONNECT:
        complete(job, Unreachable(QStringLiteral("connection refused")));
        return;
    case CURLE_PEER_FAILED_VERIFICATION:
        // curl checks the name itself after OpenSSL has accepted the chain, and says so only
        // in words.
        complete(job, Unreachable(QByteArray(job.errors.data()).contains("host name")
                                      ? CertificateReason(62)
                                      : CertificateReason(verify)));
        return;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_INITFAILED:
        complete(job, Unreachable(QStringLiteral("TLS failure: handshake failed")));
        return;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        complete(job, job.headBytes > 0 ? Uncertain(QStringLiteral("garbled answer"))
                                        : Unreachable(QStringLiteral("connection reset")));
        return;
    case CURLE_GOT_NOTHING:
        complete(job, Unreachable(QStringLiteral("closed without an answer")));
        return;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR:
    case CURLE_HTTP3:
    case CURLE_PROXY:
        complete(job, Uncertain(QStringLiteral("garbled answer")));
        return;
    default:
        complete(job, Uncertain(QString::fromUtf8(curl_easy_strerror(code))));
        return;
    }
}

void LinkChecker::onTimeout(Job& job, bool noAddress)
{
    if (job.round == 1) {
        if (const auto it = m_hosts.find(job.hostKey); it != m_hosts.end()) {
            Host& host = it->second;
            if (++host.timeoutsInRow >= m_options.silentAfter && !host.silent)
                hostSilent(host);
        }
    }
    const bool nameIsAddress = !QHostAddress(job.current.host).isNull();
    if (noAddress && !nameIsAddress && m_httpProxy.isEmpty() && m_httpsProxy.isEmpty()) {
        complete(job, Unreachable(QStringLiteral("temporary DNS failure")));
        return;
    }
    if (!job.useGet && job.deadline.remainingTime() > 0) {
        job.useGet = true;
        send(job);
        return;
    }
    complete(job, Unreachable(QStringLiteral("timed out")));
}

void LinkChecker::hostSilent(Host& host)
{
    host.silent = true;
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

void LinkChecker::onNameAnswer(const QString& host, int answer)
{
    const QList<Job*> jobs = m_awaitingName.take(host);
    for (Job* job : jobs) {
        LinkResult result = Unreachable(QStringLiteral("temporary DNS failure"));
        if (static_cast<NameLookup::Answer>(answer) == NameLookup::Answer::NoSuchName) {
            // Gone only when the resolver said so in both rounds.
            if (job->round == 2 && m_noSuchName.contains(job->url))
                result = Verdict(LinkState::Dead, QStringLiteral("no such host"));
            else
                result = Unreachable(QStringLiteral("no such host"));
            if (job->round == 1)
                m_noSuchName.insert(job->url);
        }
        complete(*job, std::move(result));
    }
}

void LinkChecker::onResponse(Job& job, long status, const QByteArray& redirect)
{
    const bool success = status >= 200 && status < 400;
    if (!job.useGet && !success) {
        job.useGet = true;
        send(job);
        return;
    }
    if (IsRedirect(status) && !redirect.isEmpty()) {
        const Target next = ReadTarget(redirect);
        if (!next.valid || !IsWebSchemeName(next.scheme)) {
            complete(job, Uncertain(QStringLiteral("redirected to a non-web address"), status));
            return;
        }
        if (++job.hops > m_options.maxHops) {
            complete(job,
                     Unreachable(QStringLiteral("more than %1 redirects").arg(m_options.maxHops)));
            return;
        }
        // A cookie check sends a page back to itself once; a third visit is a loop.
        if (++job.visits[next.url] > 2) {
            complete(job, Unreachable(QStringLiteral("redirect loop")));
            return;
        }
        if (!job.originLocal && next.host != job.originHost) {
            if (IsLocalHost(next.host)) {
                complete(job, Uncertain(QStringLiteral("redirect to a local address"), status));
                return;
            }
            job.blockLocal = true;
        }
        // The bookmark has moved when it is itself permanently redirected; where a chain of
        // permanent redirects ends is the address to keep, not a temporary hop after it.
        if (job.permanentSoFar && (status == 301 || status == 308) && next.url != job.current.url)
            job.movedTo = QString::fromUtf8(next.url);
        else
            job.permanentSoFar = false;
        job.current = next;
        send(job);
        return;
    }
    LinkResult result;
    result.httpStatus = static_cast<int>(status);
    if (status >= 200 && status < 300) {
        result.state = job.movedTo.isEmpty() ? LinkState::Ok : LinkState::Moved;
        result.movedTo = job.movedTo;
    } else if (status == 404 || status == 410) {
        result.state = LinkState::Dead;
        result.reason = StatusText(static_cast<int>(status));
    } else {
        result.state = LinkState::Uncertain;
        result.reason = StatusText(static_cast<int>(status));
    }
    complete(job, std::move(result));
}

void LinkChecker::settle(const QString& url, LinkResult result)
{
    if (m_store && !m_store->put(url, result, QDateTime::currentSecsSinceEpoch())) {
        emit storeProblem(m_store->error());
        m_store.reset();
    }
    m_results.set(url, std::move(result));
    ++m_done;
    emit linkChecked(url);
    emit progress(m_done, m_total);
}

void LinkChecker::complete(Job& job, LinkResult result)
{
    dropTransfer(job);
    const QString url = job.url;
    const QString hostKey = job.hostKey;
    const bool timedOut =
        result.state == LinkState::Unreachable && result.reason == QLatin1String("timed out");

    const auto it = m_hosts.find(hostKey);
    if (it != m_hosts.end()) {
        Host& host = it->second;
        --host.active;
        // In the second round one time-out is enough: the host had its chances.
        if (job.round == 2 && timedOut && !host.silent)
            hostSilent(host);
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
    settle(url, std::move(result));
}

} // namespace corvana
