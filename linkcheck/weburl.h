#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace corvana {

// An address as a browser reads it (see ReadAddress): an http: or https: one that a browser
// would not ask for comes back invalid, with its scheme and no host. Other schemes come back
// as QUrl reads them.
QUrl ReadWebAddress(const QString& text);

// What is asked for: the address exactly as a browser would send it, percent sequences
// and a lone "%" as written.
QByteArray WebAddressRequest(const QString& text);

// "http" or "https".
bool IsWebSchemeName(QStringView scheme);
bool IsWebScheme(const QUrl& url);

// "host:port" with the scheme's port when none is given: what the per-host limit counts.
QString HostKey(const QUrl& url);

// RFC 6761: names under .invalid never resolve, so they are answered without a look-up.
bool IsReservedInvalid(const QString& host);

// localhost, and addresses of the loopback, private (RFC 1918, fc00::/7), link-local and
// unspecified ranges: where a redirect from the web must not lead.
bool IsLocalHost(const QString& host);

// The proxy settings of the environment as curl takes them: the proxy for a scheme
// (scheme_proxy, then all_proxy, each in lower then upper case; empty for none) and no_proxy.
QByteArray ProxyFromEnvironment(const QString& scheme);
QByteArray NoProxyFromEnvironment();

} // namespace corvana
