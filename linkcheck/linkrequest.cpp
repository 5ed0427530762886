/*
 * Reads addresses with curl's URL parser and runs one step of a link check as one curl transfer.
 * LinkChecker gets a handle from OpenRequest, lets it run and calls CloseRequest when it ends; in
 * between, the callbacks write what they see into the LinkJob. The job must stay at one address
 * all that time, because curl holds raw pointers to it and to its error buffer. Redirects are not
 * followed here: the Location lines go back in the report, and the checker resolves them and opens
 * the next request.
 */
#include "linkcheck/linkrequest.h"

#include "linkcheck/weburl.h"

#include <QHostAddress>

#include <sys/socket.h>

namespace corvana {

namespace {

// The sum over all header blocks of one request, interim answers included, not a limit for each
// block.
constexpr qint64 MaxHeadBytes = 64 * 1024;
// libcurl 7.88's cookie engine stalls a request whose URL is longer than this once the host has
// set a cookie (it sends an empty Cookie: header and never completes), so such a request goes
// without the cookie engine.
constexpr qsizetype LongUrl = 4096;
constexpr const char* UserAgent = "Corvana/" CORVANA_VERSION;

// The three strings are allocated by curl and freed here on every path. They start as null because
// the chain of calls stops at the first failure, and curl_free takes null.
Target TargetOf(CURLU* parsed)
{
    Target target;
    char* url = nullptr;
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(parsed, CURLUPART_URL, &url, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        target.url = url;
        target.scheme = QString::fromLatin1(scheme).toLower();
        target.host = QString::fromUtf8(host).toLower();
        // An IPv6 host comes in brackets: "[::1]" has 5 characters, so the middle 3 are kept as
        // "::1", the form an address parser takes.
        if (target.host.startsWith(QLatin1Char('[')))
            target.host = target.host.mid(1, target.host.size() - 2);
        target.valid = !target.host.isEmpty();
    }
    curl_free(url);
    curl_free(scheme);
    curl_free(host);
    return target;
}

// Setting a URL on a handle that already holds one resolves the new one against it: "c" on a base
// with the path /a/b gives /a/c. An empty base skips that, so the address must then be absolute.
// Schemes that curl does not support still parse, so valid does not mean http or https; callers
// test the scheme themselves.
Target Read(const QByteArray& base, const QByteArray& address)
{
    Target target;
    CURLU* parsed = curl_url();
    const bool baseOk = base.isEmpty() || curl_url_set(parsed, CURLUPART_URL, base.constData(),
                                                       CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    if (baseOk && curl_url_set(parsed, CURLUPART_URL, address.constData(),
                               CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) == CURLUE_OK) {
        // With the fragment gone, two addresses that differ only there count as the same page in
        // the job's visits.
        curl_url_set(parsed, CURLUPART_USER, nullptr, 0);
        curl_url_set(parsed, CURLUPART_PASSWORD, nullptr, 0);
        curl_url_set(parsed, CURLUPART_FRAGMENT, nullptr, 0);
        target = TargetOf(parsed);
    }
    curl_url_cleanup(parsed);
    return target;
}

// Whether no_proxy sends this host direct: "*", the host itself, or a domain it is under.
bool Bypasses(const QByteArray& noProxy, const QString& host)
{
    for (const QByteArray& item : noProxy.split(',')) {
        QString entry = QString::fromLatin1(item.trimmed()).toLower();
        if (entry == QLatin1String("*"))
            return true;
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (!entry.isEmpty() && (host == entry || host.endsWith(QLatin1Char('.') + entry)))
            return true;
    }
    return false;
}

// curl calls this once for each header line and ends the transfer when the return value is not the
// number of bytes it passed.
size_t OnHeader(char* data, size_t size, size_t count, void* self)
{
    LinkJob& job = *static_cast<LinkJob*>(self);
    const size_t n = size * count;
    job.headBytes += static_cast<qint64>(n);
    // Restarts the clock that onStallTick reads, so a server that stops halfway through its
    // headers is noticed before the full time-out.
    job.lastByte.start();
    if (job.headBytes > MaxHeadBytes) {
        job.headTooLong = true;
        return 0;
    }
    const QByteArray line(data, static_cast<qsizetype>(n));
    if (line.startsWith("HTTP/")) {
        job.locations.clear(); // an interim answer or a proxy's: only the last one's count
    } else if (line.size() > 9 && line.left(9).compare("location:", Qt::CaseInsensitive) == 0) {
        job.locations.append(line.mid(9).trimmed());
    }
    return n;
}

// The headers are all a check wants: the first byte of a body ends the request.
size_t OnBody(char*, size_t, size_t, void* self)
{
    // Tells this deliberate stop from a real write error, as curl reports both with the same code.
    static_cast<LinkJob*>(self)->bodyStarted = true;
    return 0;
}

// Sees the address after name resolution, so a public-looking name that resolves to a local
// address is caught here, where the checker's test of the host name cannot tell.
curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address)
{
    LinkJob& job = *static_cast<LinkJob*>(self);
    if (purpose == CURLSOCKTYPE_IPCXN && job.blockLocal &&
        IsLocalHost(QHostAddress(&address->addr).toString())) {
        job.hitLocal = true;
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
}

} // namespace

Target ReadTarget(const QByteArray& address)
{
    return Read({}, address);
}

// The raw bytes are encoded before parsing, so the result can serve as the base of the next hop.
Target ResolveLocation(const QByteArray& base, const QByteArray& location)
{
    return Read(base, EncodeRawBytes(location));
}

CURL* OpenRequest(LinkJob& job, const RequestSettings& settings)
{
    // A job is used again for the GET after a HEAD and for each redirect, so what the last request
    // left must go. The hops, visits and blockLocal belong to the whole chain and stay.
    job.headBytes = 0;
    job.headTooLong = false;
    job.bodyStarted = false;
    job.hitLocal = false;
    // onStallTick passes over a job whose clock is invalid, so waiting for the first byte is left
    // to curl's own time-outs.
    job.lastByte.invalidate();
    job.locations.clear();
    job.errors.fill(0);
    job.viaProxy = !settings.proxy.isEmpty() && !Bypasses(settings.noProxy, job.current.host);

    CURL* easy = curl_easy_init();
    job.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, job.current.url.constData());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &job);
    // A URL of exactly 4096 bytes still gets cookies; one of 4097 goes without them and without
    // the share.
    if (job.current.url.size() <= LongUrl) {
        curl_easy_setopt(easy, CURLOPT_SHARE, settings.share);
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookies for this check only
    }
    curl_easy_setopt(easy, CURLOPT_USERAGENT, UserAgent);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // The checker takes each hop itself, to count it, spot loops and look at the new host before
    // anything is sent there.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (job.useGet)
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    else
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    // The connect limit is capped by the total: with 10000 ms to connect but 4000 ms in all, both
    // become 4000.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, settings.timeoutMs);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     std::min(settings.connectMs, settings.timeoutMs));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job.errors.data());
    // The proxies as the desktop sets them, upper-case names too; curl takes only some.
    curl_easy_setopt(easy, CURLOPT_PROXY, settings.proxy.constData());
    if (!settings.noProxy.isEmpty())
        curl_easy_setopt(easy, CURLOPT_NOPROXY, settings.noProxy.constData());
    if (job.blockLocal && settings.proxy.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &job);
    }
    if (!settings.caFile.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caFile.constData());
    // curl does not copy this list, so it has to outlive the transfer.
    if (settings.resolve)
        curl_easy_setopt(easy, CURLOPT_RESOLVE, settings.resolve);
    return easy;
}

// The handle must be out of the multi handle by now, as it is destroyed here. The code is the
// caller's, so a stalled request can be closed as a time-out that curl itself did not report.
CurlReport CloseRequest(LinkJob& job, int code)
{
    CURL* easy = job.easy;
    // A null handle keeps onStallTick away from this job until its next request.
    job.easy = nullptr;
    CurlReport report;
    report.code = code;
    long osError = 0;
    curl_off_t connectTime = 0;
    // All of these have to be read before the cleanup below, which frees what they report on.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &report.status);
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &report.verifyResult);
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &report.connectStatus);
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    curl_easy_cleanup(easy);
    report.osError = static_cast<int>(osError);
    // The connect time stays 0 when no connection was made, which tells a failure to connect from
    // one after it.
    report.connected = connectTime > 0;
    report.viaProxy = job.viaProxy;
    report.headTooLong = job.headTooLong;
    report.bodyStarted = job.bodyStarted;
    report.hitLocal = job.hitLocal;
    report.headBytes = job.headBytes;
    report.errorText = QByteArray(job.errors.data());
    report.locations = job.locations;
    return report;
}

} // namespace corvana
