/*
 * Turns what curl reported about an ended request into a verdict on the link, working from its
 * arguments alone. Classify is the first step: it settles the result, or hands back a step such as
 * a timeout or a question for the resolver. A status that was answered is judged by StatusVerdict
 * once IsRedirect says there is no further hop, and a name the resolver denies by
 * NoSuchNameVerdict. OnlyLocation and EncodeRawBytes deal with the Location values a redirect
 * carries. Nothing is kept between calls.
 */
#include "linkcheck/verdict.h"

#include <curl/curl.h>

#include <cerrno>

namespace corvana {

namespace {

LinkResult Make(LinkState state, QString reason, long status = 0)
{
    // The braces fill LinkResult by position, so a change in the order of its members has to be
    // followed here.
    return {state, static_cast<int>(status), std::move(reason), {}};
}

Outcome Settle(LinkState state, const char* reason, long status = 0)
{
    return {Step::Settled, Make(state, QString::fromLatin1(reason), status)};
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

QString NormalisedHost(const QString& host)
{
    // "Example.COM." becomes "example.com". The final dot marks a fully qualified name and would
    // otherwise defeat the suffix tests and make a single label look dotted.
    QString h = host.toLower();
    if (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    return h;
}

} // namespace

LinkResult Unreachable(QString reason)
{
    return Make(LinkState::Unreachable, std::move(reason));
}

LinkResult Uncertain(QString reason, long status)
{
    return Make(LinkState::Uncertain, std::move(reason), status);
}

bool IsRedirect(long status)
{
    // Other 3xx codes, such as 300 and 304, are not followed; StatusVerdict calls them Uncertain.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QByteArray OnlyLocation(const QList<QByteArray>& locations, bool* contradictory)
{
    *contradictory = false;
    // Repeats of one value count as one: "/a", " /a " and an empty header give "/a", while "/a"
    // and "/b" set the flag and give nothing. An empty return alone therefore does not tell "none"
    // from "two different"; the caller needs the flag for that.
    QByteArray only;
    for (const QByteArray& location : locations) {
        const QByteArray value = location.trimmed();
        if (value.isEmpty())
            continue;
        if (!only.isEmpty() && value != only) {
            *contradictory = true;
            return {};
        }
        only = value;
    }
    return only;
}

QByteArray EncodeRawBytes(const QByteArray& location)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(location.size());
    for (const char c : location) {
        // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and its
        // shifted value would index before the start of hex.
        const auto byte = static_cast<unsigned char>(c);
        // "%" passes through, so sequences already encoded are not encoded twice: "/a b%20"
        // becomes "/a%20b%20".
        if (byte <= 0x20 || byte >= 0x7f) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

bool IsLocalNetworkName(const QString& host)
{
    const QString h = NormalisedHost(host);
    if (h.isEmpty())
        return false;
    if (!h.contains(QLatin1Char('.')))
        return true;
    // The leading dot makes the match fall on a whole label: "printer.lan" is local,
    // "example.milan" is not.
    static const char* const suffixes[] = {".local", ".lan",  ".internal", ".intranet",
                                           ".corp",  ".home", ".home.arpa"};
    for (const char* suffix : suffixes) {
        if (h.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

LinkResult NoSuchNameVerdict(const QString& host, bool confirmed)
{
    // Tested before confirmed, so a local name does not become Dead however often the resolver
    // denies it.
    if (IsLocalNetworkName(host))
        return Make(LinkState::Unreachable, QStringLiteral("local network name not found"));
    // A first denial may be passing trouble, so it gives Unreachable; Dead needs the confirmation.
    return Make(confirmed ? LinkState::Dead : LinkState::Unreachable,
                QStringLiteral("no such host"));
}

LinkResult StatusVerdict(long status, const QString& movedTo)
{
    LinkResult result;
    result.httpStatus = static_cast<int>(status);
    // movedTo counts for a 2xx alone: a permanent redirect that ends in 404 is Dead, with no new
    // address to offer.
    if (status >= 200 && status < 300) {
        result.state = movedTo.isEmpty() ? LinkState::Ok : LinkState::Moved;
        result.movedTo = movedTo;
    } else if (status == 404 || status == 410) {
        result.state = LinkState::Dead;
        result.reason = StatusText(static_cast<int>(status));
    } else {
        result.state = LinkState::Uncertain;
        result.reason = StatusText(static_cast<int>(status));
    }
    return result;
}

Outcome Classify(const CurlReport& report)
{
    // The order of the tests matters. The flags come before the code, because a transfer ended for
    // one of those reasons also carries some curl code, which would give a less exact reason
    // below.
    const auto code = static_cast<CURLcode>(report.code);
    if (report.headTooLong)
        return Settle(LinkState::Uncertain, "garbled answer");
    if (report.hitLocal)
        return Settle(LinkState::Uncertain, "redirect to a local address");
    if (report.stalled)
        return {Step::TimedOut, {}, true};
    // A proxy that answers CONNECT with 407 gives "proxy refused (407)". A 2xx falls through,
    // since the tunnel then stood and the failure came later.
    if (report.connectStatus >= 300 && code != CURLE_OK) {
        return {Step::Settled,
                Make(LinkState::Unreachable,
                     QStringLiteral("proxy refused (%1)").arg(report.connectStatus))};
    }
    // A write error after the body began still counts as an answer, because the status and headers
    // were in by then. Status 200 with CURLE_WRITE_ERROR is Answered if bodyStarted is set, and
    // "garbled answer" from the switch if not.
    const bool answered = report.status > 0 &&
                          (code == CURLE_OK || (code == CURLE_WRITE_ERROR && report.bodyStarted));
    if (answered) {
        bool contradictory = false;
        // Called for the flag alone. Two different Locations matter only on a redirect; a 200 that
        // carries them is still Answered.
        OnlyLocation(report.locations, &contradictory);
        if (IsRedirect(report.status) && contradictory)
            return Settle(LinkState::Uncertain, "garbled answer", report.status);
        return {Step::Answered, {}};
    }
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        // curl says which phase ran out of time only in words.
        if (!report.viaProxy && report.errorText.startsWith("Resolving timed out"))
            return Settle(LinkState::Unreachable, "temporary DNS failure");
        // Without a connection there is nothing to suggest that a GET would fare better, so
        // canRetry follows connected.
        return {Step::TimedOut, {}, report.connected};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {Step::AskResolver, {}};
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Settle(LinkState::Unreachable, kProxyNotReachable);
    case CURLE_COULDNT_CONNECT:
        // Through a proxy the failed connection was the one to the proxy, which says nothing about
        // the link's own host.
        if (report.viaProxy)
            return Settle(LinkState::Unreachable, kProxyNotReachable);
        if (report.osError == ECONNRESET)
            return Settle(LinkState::Unreachable, "connection reset");
        return Settle(LinkState::Unreachable, "connection refused");
    case CURLE_PEER_FAILED_VERIFICATION:
        // curl checks the name itself after OpenSSL has accepted the chain, and says so only
        // in words.
        return {Step::Settled,
                Make(LinkState::Unreachable, report.errorText.contains("host name")
                                                 ? CertificateReason(62)
                                                 : CertificateReason(report.verifyResult))};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_INITFAILED:
        return Settle(LinkState::Unreachable, "TLS failure: handshake failed");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        // Once header bytes have arrived something did answer, so the link is Uncertain; with
        // none, the connection broke before any reply.
        return report.headBytes > 0 ? Settle(LinkState::Uncertain, "garbled answer")
                                    : Settle(LinkState::Unreachable, "connection reset");
    case CURLE_GOT_NOTHING:
        return Settle(LinkState::Unreachable, "closed without an answer");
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
        return Settle(LinkState::Uncertain, "garbled answer");
    // Codes without a case keep curl's own wording. Classify gives no Dead verdict on any path:
    // that takes a status or a confirmed denial by the resolver.
    default:
        return {Step::Settled,
                Make(LinkState::Uncertain, QString::fromUtf8(curl_easy_strerror(code)))};
    }
}

} // namespace corvana
