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

// Whether the tag name at text[at] is name (lower case) and ends there.
bool TagNameIs(std::string_view text, std::size_t at, std::string_view name)
{
    if (text.size() - at < name.size())
        return false;
    for (std::size_t k = 0; k < name.size(); ++k) {
        if (AsciiLower(text[at + k]) != name[k])
            return false;
    }
    if (at + name.size() == text.size())
        return true;
    const char next = text[at + name.size()];
    return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' ||
           next == '\r' || next == '\f';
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
    const auto it = std::lower_bound(
        m_anchors.begin(), m_anchors.end(), offset,
        [](const AnchorContext& anchor, qsizetype value) { return anchor.urlOffset < value; });
    if (it == m_anchors.end() || it->urlOffset != offset)
        return -1;
    return it - m_anchors.begin();
}

int BookmarkStructure::folderOf(qsizetype scanIndex) const
{
    if (scanIndex < 0 || scanIndex >= static_cast<qsizetype>(m_anchors.size()))
        return -1;
    return m_anchors[static_cast<std::size_t>(scanIndex)].folder;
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
        const void* hit = std::memchr(m_text.data() + at, '<', end - at);
        if (!hit)
            break;
        at = static_cast<std::size_t>(static_cast<const char*>(hit) - m_text.data());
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
    if (TagNameIs(m_text, name, "dl")) {
        if (m_pending && m_open.size() < kMaxDepth) {
            m_heading.parent = current();
            m_folders.push_back(m_heading);
            m_open.push_back(static_cast<int>(m_folders.size()) - 1);
        } else {
            m_open.push_back(current()); // a list of the folder it is in
        }
        m_pending = false;
    } else if (TagNameIs(m_text, name, "/dl")) {
        if (!m_open.empty())
            m_open.pop_back();
        m_pending = false;
    } else if (TagNameIs(m_text, name, "h3")) {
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
    }
}

} // namespace corvana
