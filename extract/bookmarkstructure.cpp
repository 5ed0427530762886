#include "extract/bookmarkstructure.h"

#include "extract/charrefs.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

namespace corvana {
namespace {

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsTagName(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return true;
    const char c = text[at];
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

enum class Tag { Other, List, ListEnd, Heading };

// The kind of the tag whose name starts at text[name], in any letter case. Called for every
// tag between anchors, so it decides from the first letter.
Tag ClassifyTag(std::string_view text, std::size_t name)
{
    const auto lower = [&](std::size_t i) { return i < text.size() ? AsciiLower(text[i]) : '\0'; };
    switch (lower(name)) {
    case 'd':
        return lower(name + 1) == 'l' && EndsTagName(text, name + 2) ? Tag::List : Tag::Other;
    case 'h':
        return lower(name + 1) == '3' && EndsTagName(text, name + 2) ? Tag::Heading : Tag::Other;
    case '/':
        return lower(name + 1) == 'd' && lower(name + 2) == 'l' && EndsTagName(text, name + 3)
                   ? Tag::ListEnd
                   : Tag::Other;
    default:
        return Tag::Other;
    }
}

std::size_t FindByte(std::string_view text, char c, std::size_t from)
{
    if (from >= text.size())
        return text.size();
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
               : text.size();
}

} // namespace

std::string_view BookmarkStructure::bytes(ByteSpan span) const
{
    const auto size = static_cast<qsizetype>(m_store.size());
    const qsizetype from = std::clamp<qsizetype>(span.offset, 0, size);
    const qsizetype length = std::clamp<qsizetype>(span.length, 0, size - from);
    return {m_store.constData() + from, static_cast<std::size_t>(length)};
}

qsizetype BookmarkStructure::scanIndexOfUrl(qsizetype offset) const
{
    const auto it = std::lower_bound(m_urlOffsets.begin(), m_urlOffsets.end(), offset);
    if (it == m_urlOffsets.end() || *it != offset)
        return -1;
    return it - m_urlOffsets.begin();
}

int BookmarkStructure::folderOf(qsizetype scanIndex) const
{
    if (scanIndex < 0 || scanIndex >= anchorCount())
        return -1;
    const auto after = std::upper_bound(
        m_runs.begin(), m_runs.end(), scanIndex,
        [](qsizetype index, const FolderRun& run) { return index < run.firstAnchor; });
    return after == m_runs.begin() ? -1 : std::prev(after)->folder;
}

ByteSpan BookmarkStructure::attributesAfterUrl(qsizetype urlOffset, qsizetype urlLength) const
{
    const std::string_view text(m_store.constData(), static_cast<std::size_t>(m_store.size()));
    if (urlOffset < 0 || urlLength < 0 || urlOffset + urlLength > m_store.size())
        return {};
    const auto valueEnd = static_cast<std::size_t>(urlOffset + urlLength);
    // A quoted value ends at its closing quote; an unquoted one follows "=" or a blank.
    const char before = urlOffset > 0 ? text[static_cast<std::size_t>(urlOffset) - 1] : '\0';
    const bool quoted = before == '"' || before == '\'';
    const std::size_t gt = FindByte(text, '>', valueEnd);
    const std::size_t start = valueEnd + (quoted ? 1 : 0);
    if (gt == text.size() || gt < start)
        return {};
    return {static_cast<qsizetype>(start), static_cast<qsizetype>(gt - start)};
}

QString BookmarkStructure::folderPath(int folder) const
{
    QStringList names;
    for (int f = folder; f >= 0 && f < static_cast<int>(m_folders.size());
         f = m_folders[static_cast<std::size_t>(f)].parent) {
        const BookmarkFolder& node = m_folders[static_cast<std::size_t>(f)];
        names.prepend(DecodeCharacterReferences(DecodeText(bytes(node.name), m_encoding)));
    }
    return names.join(u'/');
}

int FolderTracker::folderAt(qsizetype position)
{
    const auto end = static_cast<std::size_t>(std::min<qsizetype>(position, m_text.size()));
    auto at = static_cast<std::size_t>(m_pos);
    while (at < end) {
        // Between the anchors of a bookmark file lie a few bytes ("</A><DT>"): a plain loop
        // finds their "<" sooner than a call to memchr would.
        if (end - at < 32) {
            while (at < end && m_text[at] != '<')
                ++at;
            if (at == end)
                break;
        } else {
            const void* hit = std::memchr(m_text.data() + at, '<', end - at);
            if (!hit)
                break;
            at = static_cast<std::size_t>(static_cast<const char*>(hit) - m_text.data());
        }
        m_pos = static_cast<qsizetype>(at) + 1;
        readTag(static_cast<qsizetype>(at));
        at = static_cast<std::size_t>(m_pos);
    }
    m_pos = std::max(m_pos, position);
    m_pending = false; // a heading with an anchor before its list heads no folder
    return current();
}

void FolderTracker::readTag(qsizetype at)
{
    const auto name = static_cast<std::size_t>(at) + 1;
    switch (ClassifyTag(m_text, name)) {
    case Tag::Other:
        return;
    case Tag::List:
        if (m_pending && m_open.size() < kMaxDepth) {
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
        m_pending = false;
        return;
    case Tag::Heading: {
        const std::size_t attributes = name + 2;
        const std::size_t gt = FindByte(m_text, '>', attributes);
        if (gt == m_text.size())
            return;
        // The name, like a title, runs to the next "<".
        const std::size_t lt = FindByte(m_text, '<', gt + 1);
        m_heading.attributes = {static_cast<qsizetype>(attributes),
                                static_cast<qsizetype>(gt - attributes)};
        m_heading.name = {static_cast<qsizetype>(gt + 1), static_cast<qsizetype>(lt - gt - 1)};
        m_pending = true;
        m_pos = static_cast<qsizetype>(lt);
        return;
    }
    }
}

} // namespace corvana
