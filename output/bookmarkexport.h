#pragma once

#include "extract/bookmarkstructure.h"
#include "platform/progress.h"
#include "platform/savefile.h"
#include "text/textlist.h"

#include <vector>

namespace corvana {

// The entries to write, in table order: entry i is (urls[i], titles[i]), and scanIndexes[i]
// is the anchor of the scan it came from (-1: none), which gives its folder. Its other
// attributes follow its URL in the document.
struct ExportEntries
{
    const TextList& urls;
    const TextList& titles;
    const BookmarkStructure& structure;
    std::vector<qsizetype> scanIndexes;
    std::vector<bool> droppedFolders; // by folder number: dropped by the user, though empty
    // Entry i's URL as written, when it was given a new address (the same items as urls
    // otherwise); unset, urls are written.
    const TextList* written = nullptr;

    const TextList& writtenUrls() const { return written ? *written : urls; }
    std::vector<bool> topFolders;     // by folder number: a browser's own, always kept
};

// The scan index of a row of the link table, found from where its URL starts in the
// document; -1 for an entry that did not come from the scan.
qsizetype ScanIndexOfRow(const TextList& urls, const BookmarkStructure& structure, qsizetype row);

// Every entry of the table, each with its scan index.
ExportEntries TableEntries(const TextList& urls, const TextList& titles,
                           const BookmarkStructure& structure);

// The bookmark file that browsers export and import, in UTF-8 with LF line ends: the entries
// grouped under their folders (each heading with the attributes it had; which folders stay
// is KeptFolders' rule: one emptied by removals goes, one empty in the document stays unless
// dropped), each entry one line <DT><A HREF="url" …>title</A> with every other
// attribute of its anchor and its title as they were in the document, a '"' in the URL as
// &quot;. The anchors a browser sees that the list does not show (structure.unlisted()) are
// kept in their places.
Outcome SaveBookmarkFile(const QString& path, const ExportEntries& entries,
                         ProgressDisplay& progress);

// The writers below leave out the entries that a browser would not see as links (an anchor
// inside another tag, a comment, a script); this many of them.
qsizetype NotALinkCount(const ExportEntries& entries);

// One URL a line, UTF-8, LF line ends.
Outcome SaveUrlList(const QString& path, const ExportEntries& entries, ProgressDisplay& progress);

// url,title,folder rows after that header row, quoted as RFC 4180 has it (CR LF line ends),
// UTF-8, titles and folder names with their character references decoded.
Outcome SaveCsv(const QString& path, const ExportEntries& entries, ProgressDisplay& progress);

// A CSV field: quoted, its quotes doubled, when it holds a comma, a quote or a line end.
void AppendCsvField(QByteArray& out, const QByteArray& utf8);

} // namespace corvana
