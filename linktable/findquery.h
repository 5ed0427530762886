#pragma once

#include "linktable/findindex.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvana {

// One term of a find: plain text matches the title or the address, "title:" and "url:" one of
// them, "site:HOST" the entries whose host is HOST or ends with ".HOST", "is:VERDICT" the
// entries a link check found so (the table's verdict provider decides), "is:duplicate" and
// "is:similar" the entries with a copy or a near copy, "folder:NAME" the entries in a folder
// whose path ends with NAME, and in its subfolders (the table's folder test decides).
struct FindTerm
{
    enum class Field { Any, Title, Url, Site, Is, Folder };
    Field field = Field::Any;
    QString text; // for Site: the host in lower-case ASCII form; for Is: the verdict, lower case

    bool operator==(const FindTerm&) const = default;
};

// What the find field says: terms separated by blanks, all of which must match; "two words"
// in quotes is one term. A term that cannot be read leaves `problem` set, and the query then
// matches nothing.
struct FindQuery
{
    std::vector<FindTerm> terms;
    QString problem;

    static FindQuery Parse(const QString& text);
    bool isEmpty() const { return terms.empty() && problem.isEmpty(); }
    // Whether every entry this query matches also matched `before`: typing on then need
    // only search what matched before.
    bool narrows(const FindQuery& before) const;
};

// An address's host in lower case, an international one in its ASCII form ("xn--…"); empty
// when the address has none.
std::string HostOf(QStringView address);

// What a find searches, built once per table: each entry's shown title and its address,
// case-folded, and its host.
class FindCache
{
public:
    FindCache(qsizetype count, const std::function<QString(qsizetype)>& titleOf,
              const std::function<QString(qsizetype)>& addressOf);

    // The entries that match every term, ascending; among (ascending), when given, limits the
    // search to those entries.
    std::vector<qsizetype> matches(const FindQuery& query,
                                   const std::vector<qsizetype>* among = nullptr) const;
    qsizetype bytes() const;

private:
    std::vector<qsizetype> termMatches(const FindTerm& term,
                                       const std::vector<qsizetype>* among) const;

    FindIndex m_titles;
    FindIndex m_addresses;
    std::string m_hosts;                  // every entry's host, one after another
    std::vector<std::uint32_t> m_hostEnd; // entry i's host ends at m_hostEnd[i]
};

} // namespace corvana
