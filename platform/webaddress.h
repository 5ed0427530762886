#pragma once

#include <QString>
#include <optional>

namespace corvana {

// An address as browsers read it (the URL Standard's parser), for the schemes with hosts
// that browsers treat specially: http, https, ftp, ws, wss and file. A relative address is
// resolved against base. Percent sequences stay as written, a lone "%" stays "%", tab and
// newline are dropped, and the host is checked: IPv4 numbers in any of their forms,
// out-of-range numbers and ports refused.
struct WebAddress
{
    enum class Kind {
        Invalid, // not an address a browser would ask for
        Special, // read here: href is the serialised address
        Other,   // another scheme (mailto:, javascript:, ...), or relative to one: not read here
    };
    Kind kind = Kind::Invalid;
    QString href;
    QString scheme; // lower case
    QString host;   // as serialised: "example.com", "127.0.0.1", "[::1]"; empty for file:
    int port = -1;  // -1 for the scheme's own port
};

WebAddress ReadAddress(QStringView input, QStringView base = {});

// The address as a browser would write it, or nothing when it is not valid. Addresses of
// other schemes come back unchanged.
std::optional<QString> WebAddressHref(QStringView input, QStringView base = {});

} // namespace corvana
