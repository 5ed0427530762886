#include "linktable/duplicates.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>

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

namespace {

void AppendUrlKey(std::string& key, std::string_view url, TextEncoding encoding)
{
    std::size_t colon = 0;
    if (url.empty() || !IsAsciiAlpha(url[0])) {
        key.append(url);
        return;
    }
    while (colon < url.size() && IsSchemeChar(url[colon]))
        ++colon;
    if (colon >= url.size() || url[colon] != ':') {
        key.append(url); // no scheme: compared exactly
        return;
    }
    AppendLower(key, url.substr(0, colon + 1), encoding);
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") {
        key.append(rest); // mailto:, javascript: and the like have no host
        return;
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
}

} // namespace

std::string UrlKey(std::string_view url, TextEncoding encoding)
{
    std::string key;
    AppendUrlKey(key, url, encoding);
    return key;
}

std::vector<qsizetype> DuplicateEntries(const TextList& urls, const std::vector<qsizetype>& entries)
{
    // Keys side by side in one block, then an open-addressing table of entry numbers: no
    // allocation per URL, so 100,000 URLs take a few milliseconds.
    std::string block;
    std::size_t bytes = 0;
    for (const qsizetype i : entries)
        bytes += urls.bytesAt(i).size();
    block.reserve(bytes + bytes / 8);
    std::vector<std::size_t> ends;
    ends.reserve(entries.size());
    for (const qsizetype i : entries) {
        AppendUrlKey(block, urls.bytesAt(i), urls.encoding());
        ends.push_back(block.size());
    }
    auto key = [&](std::size_t k) {
        const std::size_t start = k == 0 ? 0 : ends[k - 1];
        return std::string_view(block).substr(start, ends[k] - start);
    };
    std::size_t size = 16;
    while (size < entries.size() * 2)
        size *= 2;
    std::vector<std::uint32_t> cells(size, 0); // entry number + 1; 0 = free
    std::vector<qsizetype> duplicates;
    const std::hash<std::string_view> hash;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::string_view text = key(k);
        std::size_t slot = hash(text) & (size - 1);
        bool seen = false;
        while (cells[slot] != 0) {
            if (key(cells[slot] - 1) == text) {
                seen = true;
                break;
            }
            slot = (slot + 1) & (size - 1);
        }
        if (seen)
            duplicates.push_back(entries[k]);
        else
            cells[slot] = static_cast<std::uint32_t>(k + 1);
    }
    return duplicates;
}

} // namespace corvana
