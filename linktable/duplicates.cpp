#include "linktable/duplicates.h"

#include <QString>
#include <algorithm>
#include <unordered_set>

namespace corvana {

namespace {

bool IsAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSchemeChar(char c)
{
    return IsAsciiAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

void AppendLower(std::string& out, std::string_view part, TextEncoding encoding)
{
    const bool ascii = std::all_of(part.begin(), part.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        // A host in another script ("BÜCHER.de") lower-cases as text.
        const QByteArray lower = DecodeText(part, encoding).toLower().toUtf8();
        out.append(lower.constData(), static_cast<std::size_t>(lower.size()));
        return;
    }
    for (const char c : part)
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
}

} // namespace

std::string UrlKey(std::string_view url, TextEncoding encoding)
{
    std::string key;
    key.reserve(url.size());
    std::size_t colon = 0;
    if (url.empty() || !IsAsciiAlpha(url[0]))
        return std::string(url);
    while (colon < url.size() && IsSchemeChar(url[colon]))
        ++colon;
    if (colon >= url.size() || url[colon] != ':')
        return std::string(url); // no scheme: compared exactly
    AppendLower(key, url.substr(0, colon + 1), encoding);
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") {
        key.append(rest); // mailto:, javascript: and the like have no host
        return key;
    }
    key.append("//");
    rest.remove_prefix(2);
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authorityEnd);
    // The user part (before the last "@") is not the host and keeps its case.
    const std::size_t at = authority.rfind('@');
    const std::size_t hostStart = at == std::string_view::npos ? 0 : at + 1;
    key.append(authority.substr(0, hostStart));
    AppendLower(key, authority.substr(hostStart), encoding);
    rest.remove_prefix(authorityEnd);
    if (!rest.empty() && rest[0] == '/' && (rest.size() == 1 || rest[1] == '?' || rest[1] == '#'))
        rest.remove_prefix(1); // "/" alone is the empty path
    key.append(rest);
    return key;
}

std::vector<qsizetype> DuplicateEntries(const TextList& urls,
                                        const std::vector<qsizetype>& entries)
{
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const qsizetype i : entries)
        keys.push_back(UrlKey(urls.bytesAt(i), urls.encoding()));
    std::unordered_set<std::string_view> seen;
    seen.reserve(entries.size());
    std::vector<qsizetype> duplicates;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!seen.insert(keys[k]).second)
            duplicates.push_back(entries[k]);
    }
    return duplicates;
}

} // namespace corvana
