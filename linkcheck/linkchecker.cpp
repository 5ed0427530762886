#include "linkcheck/linkchecker.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>

#include <algorithm>

#ifndef CORVANA_VERSION
#define CORVANA_VERSION "0"
#endif

namespace corvana {

struct LinkChecker::Job
{
    QString url; // the key, as the entry holds it
    QString hostKey;
    QUrl current;
    QList<QUrl> seen;
    int hops = 0;
    bool useGet = false;
    bool permanentSoFar = true;
    QString movedTo;
    QNetworkReply* reply = nullptr;
    bool headersSeen = false;
    int status = 0;
    QByteArray location;
    QTimer deadline;
};

namespace {

bool IsWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

LinkResult Dead(QString reason, int status = 0)
{
    return {LinkState::Dead, status, std::move(reason), {}};
}

LinkResult Uncertain(QString reason, int status = 0)
{
    return {LinkState::Uncertain, status, std::move(reason), {}};
}

LinkResult FromNetworkError(QNetworkReply::NetworkError error, const QString& text)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return Dead(QStringLiteral("no such host"));
    case QNetworkReply::ConnectionRefusedError:
        return Dead(QStringLiteral("connection refused"));
    case QNetworkReply::TimeoutError:
        return Dead(QStringLiteral("timed out"));
    case QNetworkReply::SslHandshakeFailedError:
        return Dead(QStringLiteral("TLS failure"));
    case QNetworkReply::RemoteHostClosedError:
        return Uncertain(QStringLiteral("closed without an answer"));
    case QNetworkReply::ProtocolFailure:
        return Uncertain(QStringLiteral("garbled answer"));
    default:
        return Uncertain(text.isEmpty() ? QStringLiteral("network error") : text);
    }
}

bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Servers that will not answer HEAD say so in these ways; GET then asks again.
bool RefusesHead(int status)
{
    return status == 405 || status == 501 || status == 400 || status == 403;
}

// RFC 6761: names under .invalid never resolve, so they are answered here without a look-up.
bool IsReservedInvalid(const QString& host)
{
    return host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid")) ||
           host.endsWith(QLatin1String(".invalid."));
}

} // namespace

LinkCheckOptions LinkCheckOptions::fromEnvironment()
{
    LinkCheckOptions options;
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("CORVANA_CHECK_TIMEOUT_MS", &ok);
    if (ok && ms > 0 && ms < options.timeoutMs)
        options.timeoutMs = ms;
    return options;
}

LinkChecker::LinkChecker(QObject* parent) : LinkChecker(LinkCheckOptions{}, parent) {}

LinkChecker::LinkChecker(LinkCheckOptions options, QObject* parent)
    : QObject(parent), m_options(options), m_manager(new QNetworkAccessManager(this))
{
    m_options.maxRequests = std::max(1, m_options.maxRequests);
    m_options.maxPerHost = std::max(1, m_options.maxPerHost);
    // No cookie jar, cache or credentials are kept; redirects are followed by hand.
    m_manager->setCookieJar(nullptr);
    m_manager->setCache(nullptr);
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setStrictTransportSecurityEnabled(false);
}

LinkChecker::~LinkChecker()
{
    stopAll();
}

void LinkChecker::start(const QStringList& urls)
{
    stopAll();
    m_results.clear();
    m_total = 0;
    m_done = 0;
    QSet<QString> queued;
    for (const QString& text : urls) {
        if (queued.contains(text))
            continue;
        queued.insert(text);
        const QUrl url(text.trimmed(), QUrl::TolerantMode);
        if (!IsWebScheme(url)) {
            m_results.set(text, {LinkState::NotChecked, 0, {}, {}});
            continue;
        }
        ++m_total;
        const QString host = url.host();
        if (!url.isValid() || host.isEmpty()) {
            m_results.set(text, Dead(QStringLiteral("not a valid address")));
            ++m_done;
        } else if (IsReservedInvalid(host)) {
            m_results.set(text, Dead(QStringLiteral("no such host")));
            ++m_done;
        } else {
            m_hosts[host].waiting.push_back(text);
            markReady(host);
        }
    }
    m_running = true;
    emit progress(m_done, m_total);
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

void LinkChecker::stopAll()
{
    for (const auto& job : m_jobs) {
        job->deadline.stop();
        dropReply(*job);
    }
    m_jobs.clear();
    m_hosts.clear();
    m_readyHosts.clear();
    m_running = false;
}

void LinkChecker::markReady(const QString& hostKey)
{
    Host& host = m_hosts[hostKey];
    if (!host.ready && !host.waiting.empty() && host.active < m_options.maxPerHost) {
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
        QString url = std::move(host.waiting.front());
        host.waiting.pop_front();
        ++host.active;
        markReady(hostKey);
        launch(url, hostKey);
    }
    if (m_jobs.empty() && m_readyHosts.empty()) {
        m_running = false;
        m_hosts.clear();
        emit finished(false);
    }
}

void LinkChecker::launch(const QString& url, const QString& hostKey)
{
    auto owned = std::make_unique<Job>();
    Job& job = *owned;
    m_jobs.push_back(std::move(owned));
    job.url = url;
    job.hostKey = hostKey;
    job.current = QUrl(url.trimmed(), QUrl::TolerantMode);
    job.current.setFragment({});
    job.seen.append(job.current);
    job.deadline.setSingleShot(true);
    connect(&job.deadline, &QTimer::timeout, this,
            [this, &job] { complete(job, Dead(QStringLiteral("timed out"))); });
    job.deadline.start(m_options.timeoutMs);
    send(job);
}

void LinkChecker::send(Job& job)
{
    QUrl target = job.current;
    target.setUserInfo({}); // a check never logs in
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("Corvana/" CORVANA_VERSION));
    request.setRawHeader("Accept", "*/*");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    job.headersSeen = false;
    job.status = 0;
    job.location.clear();
    job.reply = job.useGet ? m_manager->get(request) : m_manager->head(request);
    job.reply->setReadBufferSize(m_options.readBufferBytes);
    connect(job.reply, &QNetworkReply::metaDataChanged, this, [this, &job] { onMetaData(job); });
    connect(job.reply, &QNetworkReply::finished, this, [this, &job] { onFinished(job); });
}

void LinkChecker::onMetaData(Job& job)
{
    const QVariant status = job.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (job.headersSeen || !status.isValid())
        return;
    job.headersSeen = true;
    job.status = status.toInt();
    job.location = job.reply->rawHeader("Location");
    if (job.useGet) {
        // The headers say all; the body, however long, is never read.
        dropReply(job);
        onResponse(job, job.status, job.location);
    }
}

void LinkChecker::onFinished(Job& job)
{
    const QNetworkReply::NetworkError error = job.reply->error();
    const QString errorText = job.reply->errorString();
    if (!job.headersSeen) {
        const QVariant status = job.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            job.headersSeen = true;
            job.status = status.toInt();
            job.location = job.reply->rawHeader("Location");
        }
    }
    dropReply(job);
    if (job.headersSeen)
        onResponse(job, job.status, job.location);
    else
        complete(job, FromNetworkError(error, errorText));
}

void LinkChecker::onResponse(Job& job, int status, const QByteArray& location)
{
    if (!job.useGet && RefusesHead(status)) {
        job.useGet = true;
        send(job);
        return;
    }
    if (IsRedirect(status) && !location.isEmpty()) {
        const QUrl next = job.current.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
        if (!IsWebScheme(next) || !next.isValid() || next.host().isEmpty()) {
            complete(job, Uncertain(QStringLiteral("redirected to a non-web address"), status));
            return;
        }
        if (job.seen.contains(next)) {
            complete(job, Dead(QStringLiteral("redirect loop"), status));
            return;
        }
        if (++job.hops > m_options.maxHops) {
            complete(job,
                     Dead(QStringLiteral("more than %1 redirects").arg(m_options.maxHops), status));
            return;
        }
        // The bookmark has moved when it is itself permanently redirected; where a chain of
        // permanent redirects ends is the address to keep, not a temporary hop after it.
        if (job.permanentSoFar && (status == 301 || status == 308))
            job.movedTo = next.toString();
        else
            job.permanentSoFar = false;
        job.seen.append(next);
        job.current = next;
        send(job);
        return;
    }
    LinkResult result;
    result.httpStatus = status;
    result.movedTo = job.movedTo;
    if (status >= 200 && status < 300) {
        result.state = job.movedTo.isEmpty() ? LinkState::Ok : LinkState::Moved;
    } else if (status == 404 || status == 410) {
        result.state = LinkState::Dead;
        result.reason = StatusText(status);
    } else {
        result.state = LinkState::Uncertain;
        result.reason = StatusText(status);
    }
    complete(job, std::move(result));
}

void LinkChecker::dropReply(Job& job)
{
    if (!job.reply)
        return;
    QNetworkReply* reply = job.reply;
    job.reply = nullptr;
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

void LinkChecker::complete(Job& job, LinkResult result)
{
    job.deadline.stop();
    dropReply(job);
    const QString url = job.url;
    const QString hostKey = job.hostKey;
    m_results.set(url, std::move(result));
    ++m_done;

    const auto it = m_hosts.find(hostKey);
    if (it != m_hosts.end()) {
        --it->second.active;
        if (it->second.waiting.empty() && it->second.active == 0)
            m_hosts.erase(it);
        else
            markReady(hostKey);
    }
    // The job may be on the stack (its timer or reply called us): it goes after this event.
    const auto owned = std::find_if(m_jobs.begin(), m_jobs.end(),
                                    [&job](const auto& p) { return p.get() == &job; });
    if (owned != m_jobs.end()) {
        m_retired.push_back(std::move(*owned));
        m_jobs.erase(owned);
    }
    if (!m_pumpQueued) {
        m_pumpQueued = true;
        QMetaObject::invokeMethod(this, &LinkChecker::pump, Qt::QueuedConnection);
    }
    emit linkChecked(url);
    emit progress(m_done, m_total);
}

} // namespace corvana
