/*
 * Builds the folder tree of a bookmark document while a scan moves forward, and answers lookups
 * about its anchors afterwards. FolderTracker reads the tags up to each position it is given and
 * writes folders, separators and headings into the BookmarkStructure it refers to, while the scan
 * adds the anchors to that same structure. Since scan positions only rise, the anchor offsets,
 * folder runs and not-a-link records stay sorted, and the lookups are binary searches that depend
 * on this. Names and headings are kept as spans of the text and decoded when a folder path is
 * asked for.
 */
#include "extract/bookmarkstructure.h"

#include "extract/charrefs.h"
#include "extract/markupreader.h"
#include "platform/bytesearch.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

namespace corvana {
namespace {

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The end of the text ends a name too, so a final "<DL" is still a list, while "<DLX" is not.
bool EndsTagName(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return true;
    const char c = text[at];
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Other also takes in end tags except "</DL>"; the end of a heading is found through MarkupReader
// instead.
enum class Tag { Other, List, ListEnd, Heading, Separator, Title, Heading1 };

// The kind of the tag whose name starts at text[name], in any letter case. Called for every
// tag between anchors, so it decides from the first letter.
Tag ClassifyTag(std::string_view text, std::size_t name)
{
    // Past the end this gives '\0', which matches no letter, so the cases below need no bounds
    // checks of their own.
    const auto lower = [&](std::size_t i) { return i < text.size() ? AsciiLower(text[i]) : '\0'; };
    switch (lower(name)) {
    case 'd':
        return lower(name + 1) == 'l' && EndsTagName(text, name + 2) ? Tag::List : Tag::Other;
    case 'h':
        // Both letters of the name are taken up by "h3", "hr" and "h1", so one end check serves
        // all three. A lone "h" at the end of the text passes it, but its second letter reads as
        // '\0' and gives Other.
        if (!EndsTagName(text, name + 2))
            return Tag::Other;
        switch (lower(name + 1)) {
        case '3':
            return Tag::Heading;
        case 'r':
            return Tag::Separator;
        case '1':
            return Tag::Heading1;
        default:
            return Tag::Other;
        }
    case 't':
        return text.substr(name).size() >= 5 && lower(name + 1) == 'i' && lower(name + 2) == 't' &&
                       lower(name + 3) == 'l' && lower(name + 4) == 'e' &&
                       EndsTagName(text, name + 5)
                   ? Tag::Title
                   : Tag::Other;
    case '/':
        return lower(name + 1) == 'd' && lower(name + 2) == 'l' && EndsTagName(text, name + 3)
                   ? Tag::ListEnd
                   : Tag::Other;
    default:
        return Tag::Other;
    }
}

} // namespace

// Clamps the span to the stored text instead of failing: in a text of 100 bytes, {90, 20} gives
// the last 10. The view points into m_store and must not outlive it.
std::string_view BookmarkStructure::bytes(ByteSpan span) const
{
    const auto size = static_cast<qsizetype>(m_store.size());
    const qsizetype from = std::clamp<qsizetype>(span.offset, 0, size);
    const qsizetype length = std::clamp<qsizetype>(span.length, 0, size - from);
    return {m_store.constData() + from, static_cast<std::size_t>(length)};
}

// Needs the offsets in rising order, as addAnchor receives them. Only the exact start of an
// address matches; an offset inside one gives -1.
qsizetype BookmarkStructure::scanIndexOfUrl(qsizetype offset) const
{
    const auto it = std::lower_bound(m_urlOffsets.begin(), m_urlOffsets.end(), offset);
    if (it == m_urlOffsets.end() || *it != offset)
        return -1;
    return it - m_urlOffsets.begin();
}

namespace {
// Only anchors that are not links have a record, so list.end() means that the anchor is a link or
// its index is unknown.
template <typename List> auto FindNotALink(const List& list, qsizetype scanIndex)
{
    const auto it = std::lower_bound(
        list.begin(), list.end(), scanIndex,
        [](const auto& entry, qsizetype index) { return entry.scanIndex < index; });
    return it != list.end() && it->scanIndex == scanIndex ? it : list.end();
}
} // namespace

bool BookmarkStructure::isLink(qsizetype scanIndex) const
{
    return FindNotALink(m_notLinks, scanIndex) == m_notLinks.end();
}

QString BookmarkStructure::notALinkReason(qsizetype scanIndex) const
{
    const auto it = FindNotALink(m_notLinks, scanIndex);
    if (it == m_notLinks.end())
        return {};
    switch (it->reach) {
    case AnchorReach::Link:
        return {};
    case AnchorReach::InTag:
        return QStringLiteral("Not a link in a browser: it stands inside another tag, in an "
                              "attribute's value.");
    case AnchorReach::InComment:
        return QStringLiteral("Not a link in a browser: it stands inside a comment.");
    case AnchorReach::InText:
        return QStringLiteral("Not a link in a browser: it stands inside <%1>, whose content "
                              "is text.")
            .arg(QString::fromStdString(it->element));
    }
    return {};
}

int BookmarkStructure::folderOf(qsizetype scanIndex) const
{
    if (scanIndex < 0 || scanIndex >= anchorCount())
        return -1;
    // Finds the first run that starts after the anchor; the run before it holds the anchor. With
    // runs starting at 2 and 5, anchor 4 is in the first, anchor 5 in the second, and anchor 1
    // comes before both and has no folder.
    const auto after = std::upper_bound(
        m_runs.begin(), m_runs.end(), scanIndex,
        [](qsizetype index, const FolderRun& run) { return index < run.firstAnchor; });
    return after == m_runs.begin() ? -1 : std::prev(after)->folder;
}

// Reads on from the end of the address, so attributes written before it are not returned. A span
// outside the text or an unclosed quoted address gives empty markup.
AnchorMarkup BookmarkStructure::anchorMarkup(MarkupReader& reader, ByteSpan url) const
{
    AnchorMarkup markup;
    const std::string_view text = this->text();
    const auto size = static_cast<qsizetype>(text.size());
    if (url.offset < 0 || url.length < 0 || url.offset + url.length > size)
        return markup;
    const qsizetype valueEnd = url.offset + url.length;
    // A quoted value ends at its closing quote; an unquoted one follows "=" or a blank.
    const char before = url.offset > 0 ? text[static_cast<std::size_t>(url.offset) - 1] : '\0';
    const bool quoted = before == '"' || before == '\'';
    if (quoted && (valueEnd >= size || text[static_cast<std::size_t>(valueEnd)] != before))
        return markup; // the address never closed: it took the rest of the text
    const qsizetype scanIndex = scanIndexOfUrl(url.offset);
    // The next anchor that a browser sees; one inside this anchor's attributes is text.
    qsizetype next = scanIndex >= 0 ? scanIndex + 1 : anchorCount();
    while (next < anchorCount() && !isLink(next))
        ++next;
    // Reading stops at the address of the next link, not at its "<". With no later link, or for an
    // address the scan does not know, it may go on to the end of the text.
    const qsizetype limit =
        next < anchorCount() ? m_urlOffsets[static_cast<std::size_t>(next)] : size;
    // A quoted address is followed by its closing quote, which is stepped over.
    const StartTag tag = reader.readStartTag(valueEnd + (quoted ? 1 : 0), limit);
    for (const TagAttribute& attribute : tag.attributes) {
        markup.attributeNames.push_back(attribute.name);
        markup.attributeValues.push_back(attribute.value);
    }
    // When the start tag does not end before the limit, the attributes read so far are still
    // returned, without content.
    if (tag.end >= 0) {
        const qsizetype end = reader.contentEnd(tag.end + 1, limit, "a");
        markup.content = {tag.end + 1, end - tag.end - 1};
        markup.hasContent = true;
    }
    return markup;
}

std::vector<qsizetype> BookmarkStructure::joinsWithin(ByteSpan span) const
{
    if (!m_joins)
        return {};
    // The joins must be sorted. upper_bound leaves out a join at the span's start and lower_bound
    // one at its end: for {10, 5}, joins at 10, 12 and 15 give only 12. Searching for the end from
    // first keeps the range valid for an empty span.
    const auto first = std::upper_bound(m_joins->begin(), m_joins->end(), span.offset);
    const auto last = std::lower_bound(first, m_joins->end(), span.offset + span.length);
    return {first, last};
}

QString BookmarkStructure::folderPath(int folder) const
{
    QStringList names;
    // Climbs from the folder to the top, putting each name in front. readTag gives a folder a
    // parent that is already in the list, so indexes fall at each step and the walk ends. An
    // unknown folder gives an empty path.
    for (int f = folder; f >= 0 && f < static_cast<int>(m_folders.size());
         f = m_folders[static_cast<std::size_t>(f)].parent) {
        const BookmarkFolder& node = m_folders[static_cast<std::size_t>(f)];
        names.prepend(DecodeCharacterReferences(DecodeText(bytes(node.name), m_encoding)));
    }
    return names.join(u'/');
}

FolderTracker::FolderTracker(std::string_view text, BookmarkStructure& structure)
    : m_text(text), m_structure(structure), m_folders(structure.folders()),
      m_reader(std::make_unique<MarkupReader>(text))
{
}

// Defined here, where MarkupReader is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
FolderTracker::~FolderTracker() = default;

int FolderTracker::folderAt(qsizetype position)
{
    // The tags are read before this anchor is counted, so a separator between the second and third
    // anchors records 2 anchors before it.
    readTagsBefore(position);
    m_pending = false; // a heading with an anchor before its list heads no folder
    ++m_anchors;
    return current();
}

int FolderTracker::folderOfUnlisted(qsizetype position)
{
    readTagsBefore(position);
    // m_anchors stays as it is, since separators are placed by the anchors of the scan alone.
    m_pending = false;
    return current();
}

void FolderTracker::finish()
{
    readTagsBefore(static_cast<qsizetype>(m_text.size()));
}

void FolderTracker::readTagsBefore(qsizetype position)
{
    const auto end = static_cast<std::size_t>(std::min<qsizetype>(position, m_text.size()));
    auto at = static_cast<std::size_t>(m_pos);
    while (at < end) {
        at = static_cast<std::size_t>(FindByte(m_text.data() + at, m_text.data() + end, '<') -
                                      m_text.data());
        if (at == end)
            break;
        // Moves past the "<" first, so that a tag readTag ignores is not found again; readTag may
        // move m_pos further, past a heading's text.
        m_pos = static_cast<qsizetype>(at) + 1;
        readTag(static_cast<qsizetype>(at), static_cast<qsizetype>(end));
        at = static_cast<std::size_t>(m_pos);
    }
    // Nothing before position is left to read. If skipTo has already gone beyond it, m_pos stays
    // there.
    m_pos = std::max(m_pos, position);
}

// Handles the tag whose "<" is at at. Titles and headings are read no further than limit, the
// position the caller has reached.
void FolderTracker::readTag(qsizetype at, qsizetype limit)
{
    const auto name = static_cast<std::size_t>(at) + 1;
    const auto afterName = [&](std::size_t length) {
        return static_cast<qsizetype>(name + length);
    };
    DocumentHeadings& headings = m_structure.headings();
    switch (ClassifyTag(m_text, name)) {
    case Tag::Other:
        return;
    case Tag::List:
        // Each <DL> pushes exactly one entry, with or without a folder of its own, so that each
        // </DL> takes off the right one. An outer list without a heading pushes -1, a headed list
        // inside it pushes folder 0, and its </DL> leads back to -1. At kMaxDepth open lists, the
        // deepest entry is repeated.
        if (m_pending && m_open.size() < kMaxDepth) {
            // The parent is taken before the new folder is opened; afterwards current() would be
            // the folder itself.
            m_heading.parent = current();
            m_folders.push_back(m_heading);
            m_open.push_back(static_cast<int>(m_folders.size()) - 1);
        } else {
            m_open.push_back(current()); // a list of the folder it is in
        }
        m_pending = false;
        return;
    case Tag::ListEnd:
        if (!m_open.empty())
            m_open.pop_back();
        // A heading still waiting when the enclosing list closes must not name a later list
        // outside it.
        m_pending = false;
        return;
    // A waiting heading is kept: a separator between it and its <DL> does not stop the folder from
    // being made.
    case Tag::Separator:
        m_structure.separators().push_back({m_anchors, current()});
        return;
    case Tag::Title: {
        // The first complete title counts, and later ones are passed over.
        if (headings.hasTitle)
            return;
        const StartTag tag = m_reader->readStartTag(afterName(5), limit);
        if (tag.end < 0)
            return;
        const qsizetype lt = std::min(m_reader->next('<', tag.end + 1), limit);
        // In "<TITLE>Bookmarks</TITLE>" at offset 0 the tag ends at 6 and the next "<" is at 16,
        // which gives {7, 9}.
        headings.title = {tag.end + 1, lt - tag.end - 1};
        headings.hasTitle = true;
        m_pos = lt;
        return;
    }
    case Tag::Heading1: {
        if (headings.hasHeading)
            return;
        const StartTag tag = m_reader->readStartTag(afterName(2), limit);
        if (tag.end < 0)
            return;
        const qsizetype end = m_reader->contentEnd(tag.end + 1, limit, "h1");
        headings.headingAttributes = {afterName(2), tag.end - afterName(2)};
        headings.heading = {tag.end + 1, end - tag.end - 1};
        headings.hasHeading = true;
        // Goes on after the heading's content, so that tags inside it are not read as folders or
        // separators.
        m_pos = end;
        return;
    }
    case Tag::Heading: {
        const StartTag tag = m_reader->readStartTag(afterName(2), limit);
        if (tag.end < 0) {
            m_pos = limit; // a browser would take all of it into the tag
            return;
        }
        // The name, like a title, runs to the next "<"; with its markup, to "</H3>".
        const qsizetype lt = std::min(m_reader->next('<', tag.end + 1), limit);
        const qsizetype end = m_reader->contentEnd(tag.end + 1, limit, "h3");
        // For <H3 ID="1">Work</H3> at offset 0 the tag ends at 10: the attributes are {3, 7},
        // blank included, and the name is {11, 4}.
        m_heading.attributes = {afterName(2), tag.end - afterName(2)};
        m_heading.name = {tag.end + 1, lt - tag.end - 1};
        m_heading.content = {tag.end + 1, end - tag.end - 1};
        // The folder is made only when a <DL> follows. A second heading before that replaces this
        // one, which then heads no folder.
        m_pending = true;
        m_pos = std::max(lt, end);
        return;
    }
    }
}

} // namespace corvana
