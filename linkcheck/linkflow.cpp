#include "linkcheck/linkchecker.h"

#include "linkcheck/curlmulti.h"
#include "linkcheck/linkrequest.h"
#include "linkcheck/namelookup.h"
#include "linkcheck/verdict.h"
#include "linkcheck/weburl.h"

#include <curl/curl.h>

// One link's way through its requests: HEAD, GET, redirects and the name look-up.

namespace corvana {

void LinkChecker::launch(const QString& url, const QString& hostKey)
{
    auto owned = std::make_unique<Job>();
    Job& job = *owned;
    m_jobs.push_back(std::move(owned));
    job.url = url;
    job.hostKey = hostKey;
    job.round = m_round;
    // The second round asks as a browser would, with the whole time for one GET; so does a
    // host that answers GET only.
    job.useGet = m_round == 2 || m_getOnly.contains(hostKey);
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
        complete(job, Unreachable(QStringLiteral("timed out")), true);
        return;
    }
    RequestSettings settings;
    settings.share = static_cast<CURLSH*>(m_share);
    settings.resolve = static_cast<curl_slist*>(m_resolve);
    settings.proxy = job.current.scheme == QLatin1String("https") ? m_httpsProxy : m_httpProxy;
    settings.noProxy = m_noProxy;
    settings.caFile = m_options.caFile;
    // HEAD gets half the time, so that a server that never answers it can still answer GET.
    settings.timeoutMs = long(job.useGet ? left : std::min<qint64>(left, job.budgetMs / 2));
    settings.connectMs = m_options.connectMs;
    CURL* easy = OpenRequest(job, settings);
    m_multi->add(easy, [this, &job](CURLcode code) { onDone(job, CloseRequest(job, code)); });
}

void LinkChecker::onStallTick()
{
    std::vector<Job*> stalled;
    for (const auto& job : m_jobs) {
        if (job->easy && job->lastByte.isValid() && job->lastByte.elapsed() >= m_options.stallMs)
            stalled.push_back(job.get());
    }
    for (Job* job : stalled) {
        m_multi->remove(job->easy);
        CurlReport report = CloseRequest(*job, CURLE_OPERATION_TIMEDOUT);
        report.stalled = true;
        onDone(*job, report);
    }
}

void LinkChecker::onDone(Job& job, const CurlReport& report)
{
    if (report.status > 0 || report.headBytes > 0)
        m_answered.insert(job.hostKey);
    const Outcome outcome = Classify(report);
    switch (outcome.step) {
    case Step::Answered:
        if (job.headTimedOut && job.useGet)
            m_getOnly.insert(job.hostKey);
        onResponse(job, report);
        return;
    case Step::TimedOut:
        if (!job.useGet && outcome.canRetry) {
            // The GET after a HEAD that got no answer has the round's whole time: the server
            // may just be slow.
            job.useGet = true;
            job.headTimedOut = true;
            job.deadline = QDeadlineTimer(job.budgetMs);
            send(job);
            return;
        }
        complete(job, Unreachable(QStringLiteral("timed out")), true);
        return;
    case Step::AskResolver:
        m_awaitingName[job.current.host].append(&job);
        m_lookup->ask(job.current.host);
        return;
    case Step::Settled:
        complete(job, outcome.result);
        return;
    }
}

void LinkChecker::onNameAnswer(const QString& host, int answer)
{
    const QList<Job*> jobs = m_awaitingName.take(host);
    const qint64 now = m_clock.elapsed();
    for (Job* job : jobs) {
        if (static_cast<NameLookup::Answer>(answer) != NameLookup::Answer::NoSuchName) {
            complete(*job, Unreachable(QStringLiteral("temporary DNS failure")));
            continue;
        }
        const qint64 first = m_noNameAt.value(host, now);
        // Round one's answers are kept per host, so only the second round asks again.
        const bool confirmed =
            job->round == 2 && m_noNameAt.contains(host) && now - first >= m_options.nameRecheckMs;
        m_noNameAt.insert(host, first);
        if (job->round == 1 && !IsLocalNetworkName(host))
            m_noNameUrls.insert(job->url, first);
        complete(*job, NoSuchNameVerdict(host, confirmed));
    }
}

void LinkChecker::onResponse(Job& job, const CurlReport& report)
{
    const long status = report.status;
    const bool success = status >= 200 && status < 400;
    if (!job.useGet && !success) {
        job.useGet = true;
        send(job);
        return;
    }
    bool contradictory = false;
    const QByteArray location = OnlyLocation(report.locations, &contradictory);
    if (IsRedirect(status) && !location.isEmpty()) {
        const Target next = ResolveLocation(job.current.url, location);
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
    complete(job, StatusVerdict(status, job.movedTo));
}

} // namespace corvana
