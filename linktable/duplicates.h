#pragma once

#include "text/textlist.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvana {

// The form of a URL under which two URLs count as the same link: the scheme and the host
// lower-cased, and a path of just "/" dropped ("HTTP://A.com/" is "http://a.com").
// Everything else (user, port, path, query, fragment, spaces) stays as it is.
std::string UrlKey(std::string_view url, TextEncoding encoding);

// The URLs of a list by index, some of them given in place of the list's own (entries given
// new addresses), without copying the list. Replacements are in the list's encoding.
class UrlColumn
{
public:
    // Any list is such a column, with none of its items replaced.
    UrlColumn(const TextList& urls) : m_urls(urls) {}
    // replaced: indexes, ascending; replacements: their items, in that order.
    UrlColumn(const TextList& urls, const std::vector<qsizetype>& replaced,
              const TextList& replacements)
        : m_urls(urls), m_replaced(replaced.empty() ? nullptr : &replaced),
          m_replacements(&replacements)
    {
    }

    qsizetype size() const { return m_urls.size(); }
    // Inline, so that a column with nothing replaced costs what its list does.
    std::string_view bytesAt(qsizetype index) const
    {
        return m_replaced ? replacedBytesAt(index) : m_urls.bytesAt(index);
    }
    QString at(qsizetype index) const;
    const TextEncoding& encoding() const { return m_urls.encoding(); }

private:
    // The place of index among the replaced ones, or -1.
    qsizetype replacement(qsizetype index) const;
    std::string_view replacedBytesAt(qsizetype index) const;

    const TextList& m_urls;
    const std::vector<qsizetype>* m_replaced = nullptr;
    const TextList* m_replacements = nullptr;
};

// How alike two addresses must be to count as copies of one link.
enum class Likeness { Same, Similar };

// The form under which near copies meet: UrlKey's, and for http and https the scheme, a
// leading "www." of the host, a trailing "/" of the path, the fragment and the tracking
// parameters (utm_*, fbclid, gclid, mc_eid) dropped.
std::string SimilarKey(std::string_view url, TextEncoding encoding);

// Entries grouped by address: each group holds the entries (source indexes, ascending) whose
// addresses are copies of one another, two or more of them.
class CopyGroups
{
public:
    CopyGroups() = default;
    // Groups `entries` (source indexes into urls, ascending); a URL holding "&" is read
    // through `decode` first, when given.
    CopyGroups(const UrlColumn& urls, const std::vector<qsizetype>& entries, Likeness likeness,
               const std::function<QString(QStringView)>& decode = {});

    // The group of an entry, -1 when it has no copy.
    qsizetype groupOf(qsizetype source) const;
    qsizetype groupCount() const { return static_cast<qsizetype>(m_mixed.size()); }
    std::vector<qsizetype> group(qsizetype g) const;
    // Whether a group holds addresses that are not the same (a near copy, not only copies).
    bool mixed(qsizetype g) const { return m_mixed[static_cast<std::size_t>(g)]; }

private:
    std::vector<std::int32_t> m_groupOf; // by source index; -1: none
    std::vector<qsizetype> m_members;    // group g is [m_starts[g], m_starts[g + 1])
    std::vector<qsizetype> m_starts;
    std::vector<bool> m_mixed;
};

// The entries among `entries` (indexes into urls, ascending) whose URL has the same key as
// an earlier one's; the first of each kind is kept. Ascending. A URL holding "&" is read
// through `decode` first, when given, so "?a=1&amp;b=2" is the same as "?a=1&b=2".
std::vector<qsizetype> DuplicateEntries(const UrlColumn& urls,
                                        const std::vector<qsizetype>& entries,
                                        const std::function<QString(QStringView)>& decode = {});

} // namespace corvana
