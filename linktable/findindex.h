#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace corvana {

// A text as a find compares it: in one Unicode normal form (NFC), so that "crème" written
// with a combining accent is the same as the composed one, and case-folded.
QString FoldForFind(const QString& text);

// What a find searches: each entry's shown title and URL, case-folded once, so that every
// keystroke is one pass of a byte search over one block of memory.
class FindIndex
{
public:
    // texts(i) gives entry i's searchable texts; entries are 0 .. count - 1. A match lies
    // within one text.
    FindIndex(qsizetype count, const std::function<QStringList(qsizetype)>& texts);

    // The entries whose text holds `needle` after case folding, ascending. Empty needle: all.
    std::vector<qsizetype> matches(const QString& needle) const;
    // Only those of `among` (ascending) that match: narrowing a find as the user types on.
    std::vector<qsizetype> matches(const QString& needle,
                                   const std::vector<qsizetype>& among) const;

    qsizetype count() const { return static_cast<qsizetype>(m_starts.size()) - 1; }
    // The memory the index holds, in bytes.
    qsizetype bytes() const;

private:
    QByteArray m_folded;             // entry texts in UTF-8, each text followed by a NUL
    std::vector<qsizetype> m_starts; // entry i is [m_starts[i], m_starts[i + 1])
};

} // namespace corvana
