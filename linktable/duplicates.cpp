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

std::vector<qsizetype> DuplicateEntries(const TextList& urls, const std::vector<qsizetype>& entries,
                                        const std::function<QString(QStringView)>& decode)
{
    // Each key is built in one reused buffer and only its hash kept; two keys are compared
    // only when their hashes meet. No allocation per URL: 100,000 URLs take milliseconds.
    std::string scratch;
    std::string other;
    auto keyOf = [&](std::string& into, std::size_t k) -> std::string_view {
        into.clear();
        const std::string_view bytes = urls.bytesAt(entries[k]);
        if (decode && bytes.find('&') != std::string_view::npos) {
            const QByteArray address = decode(urls.at(entries[k])).toUtf8();
            AppendUrlKey(into, {address.constData(), static_cast<std::size_t>(address.size())},
                         TextEncoding::Utf8);
        } else {
            AppendUrlKey(into, bytes, urls.encoding());
        }
        return into;
    };
    std::size_t size = 16;
    while (size < entries.size() * 2)
        size *= 2;
    struct Cell
    {
        std::size_t hash = 0;
        std::uint32_t entry = 0; // entry number + 1; 0 = free
    };
    std::vector<Cell> cells(size);
    std::vector<qsizetype> duplicates;
    const std::hash<std::string_view> hasher;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::string_view key = keyOf(scratch, k);
        const std::size_t hash = hasher(key);
        std::size_t at = hash & (size - 1);
        bool seen = false;
        for (; cells[at].entry != 0; at = (at + 1) & (size - 1)) {
            if (cells[at].hash == hash && keyOf(other, cells[at].entry - 1) == key) {
                seen = true;
                break;
            }
        }
        if (seen)
            duplicates.push_back(entries[k]);
        else
            cells[at] = {hash, static_cast<std::uint32_t>(k + 1)};
    }
    return duplicates;
}

} // namespace corvana
