/*
 * Groups entries whose URLs are the same or alike by comparing a key made from each URL.
 * AppendUrlKey writes the exact form and MakeSimilar reduces it further for http and https. KeysOf
 * lays the keys end to end in one block, FirstOfKind maps each to the earliest equal one, and
 * CopyGroups turns that map into groups, from which DuplicateEntries takes the later copies.
 * Inside these helpers an entry is its position in the entries vector; the finished groups hold
 * the source indexes. UrlColumn's look-ups put replaced addresses in front of the original ones.
 */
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
    // ASCII bytes can be lowered as they stand; other bytes must be decoded first, since what they
    // mean depends on the encoding.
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
    // find_first_of gives npos when no path, query or fragment follows; min turns that into the
    // end of the text.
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

namespace {

// lower must already be in lower case; only text is folded.
bool SameLetters(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i])
            return false;
    }
    return true;
}

bool IsTracking(std::string_view name)
{
    // The first test is on a prefix, so "utm_source" and "utm_medium" both match; the other names
    // must match in full. A name shorter than four letters fails on length.
    return SameLetters(name.substr(0, 4), "utm_") || SameLetters(name, "fbclid") ||
           SameLetters(name, "gclid") || SameLetters(name, "mc_eid");
}

// UrlKey's form from `from` on turned into SimilarKey's, in place; out is scratch space.
void MakeSimilar(std::string& key, std::size_t from, std::string& out)
{
    // url and the views cut from it point into key, so key must stay unchanged until out is
    // complete.
    std::string_view url = std::string_view(key).substr(from);
    std::size_t schemeEnd = 0;
    // schemeEnd counts the scheme with its colon, and the 2 added below skips "//". Testing lower
    // case is enough because AppendUrlKey has lowered the scheme. Other addresses return with
    // their exact key.
    if (url.starts_with("http://"))
        schemeEnd = 5;
    else if (url.starts_with("https://"))
        schemeEnd = 6;
    else
        return;
    out.assign("//");
    std::string_view rest = url.substr(schemeEnd + 2);
    // The fragment goes first, so that a "?" or "&" inside it is not taken for part of the query.
    rest = rest.substr(0, std::min(rest.find('#'), rest.size()));
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    const std::size_t at = authority.rfind('@');
    const std::size_t hostStart = at == std::string_view::npos ? 0 : at + 1;
    out.append(authority.substr(0, hostStart));
    std::string_view host = authority.substr(hostStart);
    if (host.starts_with("www."))
        host.remove_prefix(4);
    out.append(host);
    rest.remove_prefix(authorityEnd);
    const std::size_t queryAt = std::min(rest.find('?'), rest.size());
    std::string_view path = rest.substr(0, queryAt);
    if (path.ends_with('/'))
        path.remove_suffix(1);
    out.append(path);
    std::string_view query = rest.substr(queryAt);
    if (!query.empty())
        query.remove_prefix(1);
    char separator = '?';
    while (!query.empty()) {
        const std::size_t amp = std::min(query.find('&'), query.size());
        const std::string_view parameter = query.substr(0, amp);
        const std::string_view name =
            parameter.substr(0, std::min(parameter.find('='), parameter.size()));
        if (!parameter.empty() && !IsTracking(name)) {
            out.push_back(separator);
            out.append(parameter);
            separator = '&';
        }
        // The last parameter has no "&" after it, so amp + 1 would pass the end; remove_prefix
        // must not be given more than the view holds.
        query.remove_prefix(std::min(amp + 1, query.size()));
    }
    key.resize(from);
    key.append(out);
}

// Every entry's key, one after another in one block.
struct Keys
{
    std::string bytes;
    // Where each key stops in bytes; it starts where the one before stops. Keys "ab" and "cde"
    // give ends 2 and 5, so at(1) is the three bytes from 2.
    std::vector<std::uint32_t> ends;

    std::string_view at(std::size_t k) const
    {
        const std::size_t start = k == 0 ? 0 : ends[k - 1];
        return std::string_view(bytes).substr(start, ends[k] - start);
    }
};

Keys KeysOf(const UrlColumn& urls, const std::vector<qsizetype>& entries, bool similar,
            const std::function<QString(QStringView)>& decode)
{
    Keys keys;
    keys.ends.reserve(entries.size());
    std::size_t bytes = 0;
    for (const qsizetype entry : entries)
        bytes += urls.bytesAt(entry).size();
    // The extra eighth leaves room for keys that grow when decoded or lowered; beyond that the
    // string grows by itself.
    keys.bytes.reserve(bytes + bytes / 8);
    std::string scratch;
    for (const qsizetype entry : entries) {
        const std::size_t from = keys.bytes.size();
        const std::string_view bytes = urls.bytesAt(entry);
        // Without an "&" there is no character reference to decode, so the raw bytes serve and no
        // string is made. A decoded address is UTF-8 whatever the column's encoding, hence the
        // encoding passed with it.
        if (decode && bytes.find('&') != std::string_view::npos) {
            const QByteArray address = decode(urls.at(entry)).toUtf8();
            AppendUrlKey(keys.bytes,
                         {address.constData(), static_cast<std::size_t>(address.size())},
                         TextEncoding::Utf8);
        } else {
            AppendUrlKey(keys.bytes, bytes, urls.encoding());
        }
        // The exact key has to be in place first, as MakeSimilar rewrites the block from this
        // key's start to its end.
        if (similar)
            MakeSimilar(keys.bytes, from, scratch);
        keys.ends.push_back(static_cast<std::uint32_t>(keys.bytes.size()));
    }
    return keys;
}

// For each entry, the first entry with the same key (itself when none is earlier).
std::vector<std::uint32_t> FirstOfKind(const Keys& keys)
{
    const std::size_t n = keys.ends.size();
    std::size_t size = 16;
    // A power of two lets a mask stand in for the remainder, and twice the entries keeps at least
    // half the cells free, so the probe loop below reaches a free cell. 100 entries get 256 cells.
    while (size < n * 2)
        size *= 2;
    struct Cell
    {
        std::size_t hash = 0;
        std::uint32_t entry = 0; // entry number + 1; 0 = free
    };
    std::vector<Cell> cells(size);
    std::vector<std::uint32_t> first(n);
    const std::hash<std::string_view> hasher;
    for (std::size_t k = 0; k < n; ++k) {
        const std::string_view key = keys.at(k);
        const std::size_t hash = hasher(key);
        std::size_t at = hash & (size - 1);
        for (; cells[at].entry != 0; at = (at + 1) & (size - 1)) {
            // The stored hash is compared first, which spares most comparisons of the key bytes.
            if (cells[at].hash == hash && keys.at(cells[at].entry - 1) == key)
                break;
        }
        // The loop stops at a free cell or at an equal key. Since k rises, the entry in a cell is
        // the earliest with its key, so first[k] is at most k and an entry that is first maps to
        // itself.
        if (cells[at].entry == 0)
            cells[at] = {hash, static_cast<std::uint32_t>(k + 1)};
        first[k] = cells[at].entry - 1;
    }
    return first;
}

} // namespace

qsizetype UrlColumn::replacement(qsizetype index) const
{
    if (!m_replaced)
        return -1;
    // m_replaced must be sorted in ascending order, and its positions match those of
    // m_replacements: with 3 and 8 replaced, index 8 gives 1 and index 5 gives -1.
    const auto it = std::lower_bound(m_replaced->begin(), m_replaced->end(), index);
    return it != m_replaced->end() && *it == index ? it - m_replaced->begin() : -1;
}

std::string_view UrlColumn::replacedBytesAt(qsizetype index) const
{
    const qsizetype k = replacement(index);
    return k >= 0 ? m_replacements->bytesAt(k) : m_urls.bytesAt(index);
}

QString UrlColumn::at(qsizetype index) const
{
    const qsizetype k = replacement(index);
    return k >= 0 ? m_replacements->at(k) : m_urls.at(index);
}

std::string SimilarKey(std::string_view url, TextEncoding encoding)
{
    std::string key;
    AppendUrlKey(key, url, encoding);
    std::string scratch;
    MakeSimilar(key, 0, scratch);
    return key;
}

CopyGroups::CopyGroups(const UrlColumn& urls, const std::vector<qsizetype>& entries,
                       Likeness likeness, const std::function<QString(QStringView)>& decode)
{
    // Keys are built into one block and met in a hash table of entry numbers: no allocation
    // per URL, so 100,000 URLs take milliseconds.
    const bool similar = likeness == Likeness::Similar;
    // first decides the groups. The second pass with exact keys runs for Similar alone, to tell
    // groups of true copies from mixed ones.
    const std::vector<std::uint32_t> first = FirstOfKind(KeysOf(urls, entries, similar, decode));
    std::vector<std::uint32_t> sameFirst;
    if (similar)
        sameFirst = FirstOfKind(KeysOf(urls, entries, false, decode));
    const std::size_t n = entries.size();
    std::vector<std::uint32_t> size(n, 0);
    // Counts gather at the first entry of each kind; the later copies keep 0, which is why sizes
    // are read through first[k].
    for (std::size_t k = 0; k < n; ++k)
        ++size[first[k]];
    std::vector<std::int32_t> groupOfFirst(n, -1);
    m_groupOf.assign(static_cast<std::size_t>(urls.size()), -1);
    std::vector<std::size_t> fill;
    for (std::size_t k = 0; k < n; ++k) {
        // An entry without a copy keeps -1 in m_groupOf, like a source index that is not in
        // entries.
        if (size[first[k]] < 2)
            continue;
        std::int32_t& g = groupOfFirst[first[k]];
        if (g < 0) {
            // Groups are numbered in the order their first members appear. fill holds the running
            // end of each group, so sizes 2 and 3 give starts 0 and 2 and ends 2 and 5.
            g = static_cast<std::int32_t>(m_mixed.size());
            m_mixed.push_back(false);
            m_starts.push_back(fill.empty() ? 0 : static_cast<qsizetype>(fill.back()));
            fill.push_back(static_cast<std::size_t>(m_starts.back()) + size[first[k]]);
        }
        m_groupOf[static_cast<std::size_t>(entries[k])] = g;
        if (similar && sameFirst[k] != sameFirst[first[k]])
            m_mixed[static_cast<std::size_t>(g)] = true;
    }
    // One start more than there are groups, so that group() can read m_starts[s + 1] for the last
    // one too. With no groups this is the single value 0.
    m_starts.push_back(fill.empty() ? 0 : static_cast<qsizetype>(fill.back()));
    m_members.resize(static_cast<std::size_t>(m_starts.back()));
    // next holds the free slot of each group and moves on as members are placed, so a group keeps
    // the order of entries.
    std::vector<qsizetype> next(m_starts.begin(), m_starts.end() - 1);
    for (const qsizetype entry : entries) {
        const std::int32_t g = m_groupOf[static_cast<std::size_t>(entry)];
        if (g >= 0)
            m_members[static_cast<std::size_t>(next[static_cast<std::size_t>(g)]++)] = entry;
    }
}

qsizetype CopyGroups::groupOf(qsizetype source) const
{
    if (source < 0 || source >= static_cast<qsizetype>(m_groupOf.size()))
        return -1;
    return m_groupOf[static_cast<std::size_t>(source)];
}

std::vector<qsizetype> CopyGroups::group(qsizetype g) const
{
    // g must be from 0 to groupCount() - 1; it is not checked here, unlike the source index in
    // groupOf.
    const auto s = static_cast<std::size_t>(g);
    return {m_members.begin() + m_starts[s], m_members.begin() + m_starts[s + 1]};
}

std::vector<qsizetype> DuplicateEntries(const UrlColumn& urls,
                                        const std::vector<qsizetype>& entries,
                                        const std::function<QString(QStringView)>& decode)
{
    const CopyGroups copies(urls, entries, Likeness::Same, decode);
    std::vector<qsizetype> duplicates;
    for (qsizetype g = 0; g < copies.groupCount(); ++g) {
        const std::vector<qsizetype> group = copies.group(g);
        // The first member is the one to keep. A group has at least two members, so begin() + 1 is
        // valid.
        duplicates.insert(duplicates.end(), group.begin() + 1, group.end());
    }
    // Groups can interleave: {0, 5} and {1, 3} yield 5 before 3.
    std::sort(duplicates.begin(), duplicates.end());
    return duplicates;
}

} // namespace corvana
