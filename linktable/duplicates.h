#pragma once

#include "text/textlist.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvana {

// The form of a URL under which two URLs count as the same link: the scheme and the host
// lower-cased, and a path of just "/" dropped ("HTTP://A.com/" is "http://a.com").
// Everything else (user, port, path, query, fragment, spaces) stays as it is.
std::string UrlKey(std::string_view url, TextEncoding encoding);

// The entries among `entries` (indexes into urls, ascending) whose URL has the same key as
// an earlier one's; the first of each kind is kept. Ascending. A URL holding "&" is read
// through `decode` first, when given, so "?a=1&amp;b=2" is the same as "?a=1&b=2".
std::vector<qsizetype> DuplicateEntries(const TextList& urls, const std::vector<qsizetype>& entries,
                                        const std::function<QString(QStringView)>& decode = {});

} // namespace corvana
