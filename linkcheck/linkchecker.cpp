#include "linkcheck/linkchecker.h"

#include "linkcheck/httpprobe.h"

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
    HttpProbe* probe = nullptr;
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

LinkResult FromFailure(const HttpProbe& probe)
{
    switch (probe.outcome()) {
    case HttpProbe::Outcome::NoSuchHost:
        return Dead(QStringLiteral("no such host"));
    case HttpProbe::Outcome::Refused:
        return Dead(QStringLiteral("connection refused"));
    case HttpProbe::Outcome::TlsFailure:
        return Dead(QStringLiteral("TLS failure"));
    case HttpProbe::Outcome::Closed:
        return Uncertain(QStringLiteral("closed without an answer"));
    case HttpProbe::Outcome::Garbled:
        return Uncertain(QStringLiteral("garbled answer"));
    default:
        return Uncertain(probe.errorText().isEmpty() ? QStringLiteral("network error")
                                                     : probe.errorText());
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
    : QObject(parent), m_options(options)
{
    m_options.maxRequests = std::max(1, m_options.maxRequests);
    m_options.maxPerHost = std::max(1, m_options.maxPerHost);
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
        const QUrl url = addressOf(text);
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
            m_hosts[host].waiting.append(text);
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

QUrl LinkChecker::addressOf(const QString& text) const
{
    const QString address = m_addressOf ? m_addressOf(text) : text;
    return QUrl(address.trimmed(), QUrl::TolerantMode);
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
        dropProbe(*job);
    }
    m_jobs.clear();
    m_hosts.clear();
    m_readyHosts.clear();
    m_running = false;
}

void LinkChecker::markReady(const QString& hostKey)
{
    Host& host = m_hosts[hostKey];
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
        QString url = host.waiting.takeFirst();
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
    job.current = addressOf(url);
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
    job.probe =
        new HttpProbe(target, job.useGet, QByteArrayLiteral("Corvana/" CORVANA_VERSION), this);
    connect(job.probe, &HttpProbe::done, this, [this, &job] { onProbeDone(job); });
    job.probe->start();
}

void LinkChecker::onProbeDone(Job& job)
{
    HttpProbe* probe = job.probe;
    job.probe = nullptr;
    probe->deleteLater();
    if (probe->outcome() == HttpProbe::Outcome::Answered)
        onResponse(job, probe->status(), probe->location());
    else
        complete(job, FromFailure(*probe));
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

void LinkChecker::dropProbe(Job& job)
{
    if (!job.probe)
        return;
    job.probe->disconnect(this);
    job.probe->abort();
    job.probe->deleteLater();
    job.probe = nullptr;
}

void LinkChecker::complete(Job& job, LinkResult result)
{
    job.deadline.stop();
    dropProbe(job);
    const QString url = job.url;
    const QString hostKey = job.hostKey;
    m_results.set(url, std::move(result));
    ++m_done;

    const auto it = m_hosts.find(hostKey);
    if (it != m_hosts.end()) {
        --it->second.active;
        if (it->second.waiting.isEmpty() && it->second.active == 0)
            m_hosts.erase(it);
        else
            markReady(hostKey);
    }
    // The job may be on the stack (its timer or probe called us): it goes after this event.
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
