#pragma once

#include "platform/textcodec.h"

#include <QByteArray>
#include <QString>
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

// What the scan learned about one anchor besides its URL and title.
struct AnchorContext
{
    qsizetype urlOffset = 0; // where the URL starts in the text; rises with the scan index
    ByteSpan attributes;     // the tag after the URL's value up to its ">", leading blank included
    int folder = -1;
};

// The bookmark-file structure around the anchors of one scan: folders, and for each anchor,
// by its scan index, its folder and the attributes its tag carried besides the URL.
// A document without <H3> headings and <DL> lists simply has no folders.
class BookmarkStructure
{
public:
    BookmarkStructure() = default;
    BookmarkStructure(QByteArray store, TextEncoding encoding)
        : m_store(std::move(store)), m_encoding(encoding)
    {
    }

    TextEncoding encoding() const { return m_encoding; }
    std::string_view bytes(ByteSpan span) const;

    const std::vector<BookmarkFolder>& folders() const { return m_folders; }
    const std::vector<AnchorContext>& anchors() const { return m_anchors; }
    std::vector<BookmarkFolder>& folders() { return m_folders; }
    std::vector<AnchorContext>& anchors() { return m_anchors; }

    // The scan index of the anchor whose URL starts at offset, or -1.
    qsizetype scanIndexOfUrl(qsizetype offset) const;
    // The folder of an anchor, -1 when it has none or the index is unknown.
    int folderOf(qsizetype scanIndex) const;
    // The folder names from the top down, character references decoded, joined by "/".
    QString folderPath(int folder) const;

private:
    QByteArray m_store;
    TextEncoding m_encoding = TextEncoding::Utf8;
    std::vector<BookmarkFolder> m_folders;
    std::vector<AnchorContext> m_anchors;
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
