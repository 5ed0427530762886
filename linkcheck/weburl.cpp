#include "linkcheck/weburl.h"

#include <QHostAddress>

#include <algorithm>

namespace corvana {

bool IsWebSchemeName(QStringView scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool IsWebScheme(const QUrl& url)
{
    return IsWebSchemeName(url.scheme());
}

QUrl ReadWebAddress(const QString& text)
{
    QString address = text.trimmed();
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    const QString scheme = address.left(std::max<qsizetype>(colon, 0)).toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        qsizetype end = address.size();
        for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
            const qsizetype at = address.indexOf(stop);
            if (at >= 0)
                end = std::min(end, at);
        }
        for (qsizetype i = colon; i < end; ++i) {
            if (address[i] == QLatin1Char('\\'))
                address[i] = QLatin1Char('/');
        }
    }
    return QUrl(address, QUrl::TolerantMode);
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
