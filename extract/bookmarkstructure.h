#pragma once

#include "platform/textcodec.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <deque>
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
    ByteSpan name;       // as written, character references and all
    int parent = -1;     // the enclosing folder, -1 at the top
};

// The bookmark-file structure around the anchors of one scan: its folders, and each anchor's
// folder by its scan index. A document without <H3> headings and <DL> lists has no folders.
// Kept lean, since the scan fills it as it goes: one offset an anchor, one record a run of
// anchors in the same folder.
class BookmarkStructure
{
public:
    BookmarkStructure() = default;
    BookmarkStructure(QByteArray store, TextEncoding encoding)
        : m_store(std::move(store)), m_encoding(encoding)
    {
    }

    // The next anchor of the scan, whose URL starts at urlOffset.
    void addAnchor(qsizetype urlOffset, int folder)
    {
        if (folder != (m_runs.empty() ? -1 : m_runs.back().folder))
            m_runs.push_back({anchorCount(), folder});
        m_urlOffsets.push_back(urlOffset);
    }
    std::vector<BookmarkFolder>& folders() { return m_folders; }

    TextEncoding encoding() const { return m_encoding; }
    std::string_view bytes(ByteSpan span) const;
    const std::vector<BookmarkFolder>& folders() const { return m_folders; }
    qsizetype anchorCount() const { return static_cast<qsizetype>(m_urlOffsets.size()); }

    // The scan index of the anchor whose URL starts at offset, or -1.
    qsizetype scanIndexOfUrl(qsizetype offset) const;
    // The folder of an anchor, -1 when it has none or the index is unknown.
    int folderOf(qsizetype scanIndex) const;
    // The folder names from the top down, character references decoded, joined by "/".
    QString folderPath(int folder) const;
    // The attributes an anchor carried besides its URL: the rest of its tag after the URL's
    // value, up to its ">", with the blank in front. Found from where the scan took the URL.
    ByteSpan attributesAfterUrl(qsizetype urlOffset, qsizetype urlLength) const;

private:
    struct FolderRun
    {
        qsizetype firstAnchor;
        int folder;
    };
    QByteArray m_store;
    TextEncoding m_encoding = TextEncoding::Utf8;
    std::vector<BookmarkFolder> m_folders;
    std::deque<qsizetype> m_urlOffsets; // by scan index, rising; grows without copying
    std::vector<FolderRun> m_runs;      // a run lasts to the next one; none before the first
};

// Follows the <H3> headings and the <DL> … </DL> nesting as a scan moves forward through the
// text. A missing </DL> leaves its folder open to the end; a stray one is ignored.
class FolderTracker
{
public:
    FolderTracker(std::string_view text, std::vector<BookmarkFolder>& folders)
        : m_text(text), m_folders(folders)
    {
    }

    // Reads the tags before position (which never goes back) and returns the folder that
    // holds an anchor starting there.
    int folderAt(qsizetype position);
    // Passes over an anchor's tag and title, where no folder tag belongs.
    void skipTo(qsizetype position) { m_pos = std::max(m_pos, position); }

    // Folders nested deeper than this are taken as part of the deepest one kept, so that a
    // hostile document cannot make every path megabytes long.
    static constexpr std::size_t kMaxDepth = 100;

private:
    void readTag(qsizetype at);
    int current() const { return m_open.empty() ? -1 : m_open.back(); }

    std::string_view m_text;
    std::vector<BookmarkFolder>& m_folders;
    std::vector<int> m_open; // one per open <DL>: the folder it lists
    qsizetype m_pos = 0;
    bool m_pending = false; // a heading waits for its list
    BookmarkFolder m_heading;
};

} // namespace corvana
