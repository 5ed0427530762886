#pragma once

#include "extract/browserview.h"
#include "platform/textcodec.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace corvana {

// Bytes [offset, offset + length) of the scanned text.
struct ByteSpan
{
    qsizetype offset = 0;
    qsizetype length = 0;
};

// A folder of a bookmark file: a <DT><H3 …>name</H3> heading with the <DL> list after it.
struct BookmarkFolder
{
    ByteSpan attributes; // the heading's tag after "<H3" up to its ">", leading blank included
    ByteSpan name;       // as written, character references and all, up to the first tag
    ByteSpan content;    // the name with any markup in it, up to "</H3>"
    int parent = -1;     // the enclosing folder, -1 at the top
};

// A <HR> separator: in its folder, after anchorsBefore anchors of the scan.
struct BookmarkSeparator
{
    qsizetype anchorsBefore = 0;
    int folder = -1;
};

// The document's own <TITLE> text and <H1> heading, when it has them.
struct DocumentHeadings
{
    ByteSpan title;
    ByteSpan headingAttributes;
    ByteSpan heading;
    bool hasTitle = false;
    bool hasHeading = false;
};

class MarkupReader;

// What a bookmark file keeps of an anchor besides its URL.
struct AnchorMarkup
{
    std::vector<ByteSpan> attributeNames;  // the attributes after the URL that could be
    std::vector<ByteSpan> attributeValues; // read whole, in order
    ByteSpan content;                      // between its start and end tag
    bool hasContent = false; // false when its start tag does not end before the next anchor
};

// An anchor that a browser sees but the scan does not list (written "<A ADD_DATE=.. HREF=",
// "<a class=x href=", or with a line break after "<A"): where its "<" is, how many anchors of
// the scan come before it, and its folder.
struct UnlistedAnchor
{
    qsizetype tag = 0;
    qsizetype anchorsBefore = 0;
    int folder = -1;
};

// Positions of the loaded text where a line break was dropped between two characters that
// are not both tag delimiters: where a browser sees a blank in running text.
using LineJoins = std::shared_ptr<const std::vector<qsizetype>>;

// The bookmark-file structure around the anchors of one scan: its folders, and each anchor's
// folder by its scan index. A document without <H3> headings and <DL> lists has no folders.
// Kept lean, since the scan fills it as it goes: one offset an anchor, one record a run of
// anchors in the same folder.
class BookmarkStructure
{
public:
    BookmarkStructure() = default;
    BookmarkStructure(QByteArray store, TextEncoding encoding, LineJoins joins = {})
        : m_store(std::move(store)), m_encoding(encoding), m_joins(std::move(joins))
    {
    }

    // The next anchor of the scan, whose URL starts at urlOffset.
    void addAnchor(qsizetype urlOffset, int folder)
    {
        if (folder != (m_runs.empty() ? -1 : m_runs.back().folder))
            m_runs.push_back({anchorCount(), folder});
        m_urlOffsets.push_back(urlOffset);
    }
    // The anchor of the scan just added is no link to a browser.
    void markNotALink(AnchorReach reach, std::string element)
    {
        m_notLinks.push_back({anchorCount() - 1, reach, std::move(element)});
    }
    std::vector<BookmarkFolder>& folders() { return m_folders; }
    std::vector<BookmarkSeparator>& separators() { return m_separators; }
    std::vector<UnlistedAnchor>& unlisted() { return m_unlisted; }
    DocumentHeadings& headings() { return m_headings; }

    TextEncoding encoding() const { return m_encoding; }
    std::string_view bytes(ByteSpan span) const;
    std::string_view text() const
    {
        return {m_store.constData(), static_cast<std::size_t>(m_store.size())};
    }
    const std::vector<BookmarkFolder>& folders() const { return m_folders; }
    const std::vector<BookmarkSeparator>& separators() const { return m_separators; }
    const std::vector<UnlistedAnchor>& unlisted() const { return m_unlisted; }
    // Whether a browser sees the anchor of that scan index as a link (an unknown index: yes).
    bool isLink(qsizetype scanIndex) const;
    // Why a browser does not see it as a link, for the user; empty when it does.
    QString notALinkReason(qsizetype scanIndex) const;
    const DocumentHeadings& headings() const { return m_headings; }
    // The line joins strictly inside a span, in order.
    std::vector<qsizetype> joinsWithin(ByteSpan span) const;
    qsizetype anchorCount() const { return static_cast<qsizetype>(m_urlOffsets.size()); }

    // The scan index of the anchor whose URL starts at offset, or -1.
    qsizetype scanIndexOfUrl(qsizetype offset) const;
    // How many anchors of the scan start before offset.
    qsizetype anchorsBefore(qsizetype offset) const
    {
        return std::lower_bound(m_urlOffsets.begin(), m_urlOffsets.end(), offset) -
               m_urlOffsets.begin();
    }
    // The folder of an anchor, -1 when it has none or the index is unknown.
    int folderOf(qsizetype scanIndex) const;
    // The folder names from the top down, character references decoded, joined by "/".
    QString folderPath(int folder) const;
    // The attributes and content of the anchor whose URL the scan took at url, read as a
    // browser reads them and no further than the next anchor of the scan.
    AnchorMarkup anchorMarkup(MarkupReader& reader, ByteSpan url) const;

private:
    struct FolderRun
    {
        qsizetype firstAnchor;
        int folder;
    };
    QByteArray m_store;
    TextEncoding m_encoding = TextEncoding::Utf8;
    LineJoins m_joins;
    std::vector<BookmarkFolder> m_folders;
    std::vector<BookmarkSeparator> m_separators;
    std::vector<UnlistedAnchor> m_unlisted;
    struct NotALink
    {
        qsizetype scanIndex;
        AnchorReach reach;
        std::string element;
    };
    std::vector<NotALink> m_notLinks; // by scan index, rising; few in any real document
    DocumentHeadings m_headings;
    std::deque<qsizetype> m_urlOffsets; // by scan index, rising; grows without copying
    std::vector<FolderRun> m_runs;      // a run lasts to the next one; none before the first
};

// Follows the <H3> headings and the <DL> … </DL> nesting as a scan moves forward through the
// text. A missing </DL> leaves its folder open to the end; a stray one is ignored.
class FolderTracker
{
public:
    FolderTracker(std::string_view text, BookmarkStructure& structure);
    ~FolderTracker();

    // Reads the tags before position (which never goes back) and returns the folder that
    // holds an anchor starting there.
    int folderAt(qsizetype position);
    // The folder of an anchor that the scan does not list, starting at position (which never
    // goes back, and comes before the next anchor of the scan).
    int folderOfUnlisted(qsizetype position);
    // Reads the tags after the last anchor, for the separators there.
    void finish();
    // Passes over an anchor's tag and title, where no folder tag belongs.
    void skipTo(qsizetype position) { m_pos = std::max(m_pos, position); }

    // Folders nested deeper than this are taken as part of the deepest one kept, so that a
    // hostile document cannot make every path megabytes long.
    static constexpr std::size_t kMaxDepth = 100;

private:
    void readTagsBefore(qsizetype position);
    void readTag(qsizetype at, qsizetype limit);
    int current() const { return m_open.empty() ? -1 : m_open.back(); }

    std::string_view m_text;
    BookmarkStructure& m_structure;
    std::vector<BookmarkFolder>& m_folders;
    std::unique_ptr<MarkupReader> m_reader;
    qsizetype m_anchors = 0; // anchors passed
    std::vector<int> m_open; // one per open <DL>: the folder it lists
    qsizetype m_pos = 0;
    bool m_pending = false; // a heading waits for its list
    BookmarkFolder m_heading;
};

} // namespace corvana
