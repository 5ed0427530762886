/*
 * Reads link text as a browser would and answers questions about the address: what to request,
 * which host and port it counts under, whether the host is local, and which proxy applies.
 * ReadAddress does the parsing, and the kind it returns decides whether its own href is used, an
 * invalid address is returned, or QUrl reads the text. The host tests work on the text of the name
 * and make no look-up. The proxy functions read the environment afresh on each call.
 */
#include "linkcheck/weburl.h"

#include "platform/webaddress.h"

#include <QHostAddress>

#include <algorithm>
#include <cctype>

namespace corvana {

bool IsWebSchemeName(QStringView scheme)
{
    // The comparison is case-sensitive. QUrl gives its scheme in lower case, but a caller with raw
    // text must lower it first.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool IsWebScheme(const QUrl& url)
{
    return IsWebSchemeName(url.scheme());
}

namespace {

// QUrl cannot hold a "%" that begins no percent sequence; it holds it as "%25", which only
// matters to the request, and that is written from the address itself (WebAddressRequest).
QString WithLonePercentsEscaped(const QString& href)
{
    // toLatin1 gives 0 for a character outside Latin-1, which is no hex digit, and the cast keeps
    // the value in the range isxdigit accepts.
    auto isHex = [](QChar c) { return std::isxdigit(static_cast<unsigned char>(c.toLatin1())); };
    QString out;
    out.reserve(href.size());
    for (qsizetype i = 0; i < href.size(); ++i) {
        out += href[i];
        // "100%" becomes "100%25" and "%zz" becomes "%25zz", while "%41" stays. The length test
        // comes first so that a "%" near the end reads nothing past it.
        if (href[i] == u'%' && !(i + 2 < href.size() && isHex(href[i + 1]) && isHex(href[i + 2])))
            out += QLatin1String("25");
    }
    return out;
}

} // namespace

QUrl ReadWebAddress(const QString& text)
{
    const WebAddress address = ReadAddress(text);
    switch (address.kind) {
    case WebAddress::Kind::Special:
        return QUrl::fromEncoded(WithLonePercentsEscaped(address.href).toUtf8(),
                                 QUrl::TolerantMode);
    case WebAddress::Kind::Invalid: {
        QUrl invalid; // the scheme, so that it counts as an address that could not be read
        invalid.setScheme(address.scheme);
        return invalid;
    }
    case WebAddress::Kind::Other:
        break;
    }
    return QUrl(text.trimmed(), QUrl::TolerantMode);
}

QByteArray WebAddressRequest(const QString& text)
{
    const WebAddress address = ReadAddress(text);
    // href goes out without the "%25" repair made for QUrl, so a lone "%" is sent as written.
    if (address.kind == WebAddress::Kind::Special)
        return address.href.toUtf8();
    return ReadWebAddress(text).toEncoded();
}

QString HostKey(const QUrl& url)
{
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

bool IsReservedInvalid(const QString& host)
{
    const QString h = host.endsWith(QLatin1Char('.')) ? host.chopped(1) : host;
    return h.compare(QLatin1String("invalid"), Qt::CaseInsensitive) == 0 ||
           h.endsWith(QLatin1String(".invalid"), Qt::CaseInsensitive);
}

bool IsLocalHost(const QString& host)
{
    QString h = host.toLower();
    if (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    if (h == QLatin1String("localhost") || h.endsWith(QLatin1String(".localhost")))
        return true;
    // QHostAddress reads an IPv6 literal without the brackets a URL puts round it.
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    QHostAddress address;
    if (!address.setAddress(h))
        return false;
    bool mapped = false;
    const QHostAddress v4(address.toIPv4Address(&mapped));
    if (mapped)
        address = v4;
    if (address.isLoopback() || address.isLinkLocal() || address.isNull() ||
        address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress::AnyIPv6)
        return true;
    static const std::pair<QHostAddress, int> local[] = {
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
    };
    for (const auto& subnet : local) {
        if (address.isInSubnet(subnet))
            return true;
    }
    return false;
}

namespace {

QByteArray FirstSet(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        // A variable that is set but blank counts as unset, so the search goes on to the next
        // name.
        const QByteArray value = qgetenv(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

QByteArray ProxyFromEnvironment(const QString& scheme)
{
    if (scheme == QLatin1String("https"))
        return FirstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
    return FirstSet({"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"});
}

QByteArray NoProxyFromEnvironment()
{
    return FirstSet({"no_proxy", "NO_PROXY"});
}

} // namespace corvana
