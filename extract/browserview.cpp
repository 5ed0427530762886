#include "extract/browserview.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace corvana {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The elements whose content a browser reads as text up to their end tag.
bool IsTextElement(std::string_view name)
{
    static constexpr std::array<std::string_view, 9> kText = {"script",  "style",    "textarea",
                                                              "title",   "xmp",      "iframe",
                                                              "noembed", "noframes", "plaintext"};
    return std::find(kText.begin(), kText.end(), name) != kText.end();
}

} // namespace

BrowserView::Token BrowserView::readToken(qsizetype lt)
{
    const auto size = static_cast<qsizetype>(m_text.size());
    const auto at = [&](qsizetype i) {
        return i < size ? m_text[static_cast<std::size_t>(i)] : '\0';
    };
    const auto find = [&](std::string_view what, qsizetype from) {
        const std::size_t hit = m_text.find(what, static_cast<std::size_t>(from));
        return hit == std::string_view::npos ? size : static_cast<qsizetype>(hit);
    };
    Token token;
    token.start = lt;
    const char first = at(lt + 1);
    if (first == '!' && at(lt + 2) == '-' && at(lt + 3) == '-') {
        token.inside = AnchorReach::InComment;
        if (at(lt + 4) == '>')
            token.end = lt + 5; // "<!-->"
        else if (at(lt + 4) == '-' && at(lt + 5) == '>')
            token.end = lt + 6; // "<!--->"
        else
            token.end = std::min(find("-->", lt + 4) + 3, size);
        return token;
    }
    const bool endTag = first == '/';
    const qsizetype nameStart = lt + (endTag ? 2 : 1);
    if (first == '!' || first == '?' || (endTag && !IsAsciiLetter(at(nameStart)))) {
        // A declaration or a bogus comment, to the next ">".
        token.inside = AnchorReach::InComment;
        token.end = std::min(find(">", lt + 1) + 1, size);
        return token;
    }
    // A tag: its name, then attributes whose quoted values may hold anything, to its ">".
    qsizetype pos = nameStart;
    // A line break the loader dropped ends the name as a blank would. Tags are read in
    // order, so the joins are passed through once.
    if (m_joins) {
        const std::vector<qsizetype>& joins = *m_joins;
        while (m_join < joins.size() && joins[m_join] <= nameStart)
            ++m_join;
    }
    const qsizetype nextJoin = m_joins && m_join < m_joins->size() ? (*m_joins)[m_join] : size;
    while (pos < size && pos != nextJoin && !IsBlank(at(pos)) && at(pos) != '/' && at(pos) != '>')
        ++pos;
    // Only short names matter ("a", "script", "plaintext"); no allocation for them.
    char nameBuffer[10] = {};
    const std::size_t nameLength =
        pos - nameStart <= 9 ? static_cast<std::size_t>(pos - nameStart) : 0;
    for (std::size_t i = 0; i < nameLength; ++i)
        nameBuffer[i] = Lower(at(nameStart + static_cast<qsizetype>(i)));
    const std::string_view name(nameBuffer, nameLength);
    bool href = false;
    while (pos < size && at(pos) != '>') {
        if (IsBlank(at(pos)) || at(pos) == '/') {
            ++pos;
            continue;
        }
        const qsizetype attrStart = pos;
        ++pos; // an "=" in the first place belongs to the name
        while (pos < size && !IsBlank(at(pos)) && at(pos) != '/' && at(pos) != '>' &&
               at(pos) != '=')
            ++pos;
        href = href || (pos - attrStart == 4 && Lower(at(attrStart)) == 'h' &&
                        Lower(at(attrStart + 1)) == 'r' && Lower(at(attrStart + 2)) == 'e' &&
                        Lower(at(attrStart + 3)) == 'f');
        while (pos < size && IsBlank(at(pos)))
            ++pos;
        if (at(pos) != '=' || pos >= size)
            continue;
        ++pos;
        while (pos < size && IsBlank(at(pos)))
            ++pos;
        const char quote = at(pos);
        if (quote == '"' || quote == '\'') {
            const qsizetype close = find(std::string_view(&quote, 1), pos + 1);
            // A quote that never closes: the tag ends at the first ">" after it, as the
            // markup reader and libxml2 read it.
            pos = close < size ? close + 1 : find(">", pos + 1);
        } else {
            while (pos < size && !IsBlank(at(pos)) && at(pos) != '>')
                ++pos;
        }
    }
    token.end = std::min(pos + 1, size);
    token.tagEnd = token.end;
    token.anchor = !endTag && name == "a" && href && pos < size;
    if (!endTag && pos < size && name.size() > 2 && IsTextElement(name)) {
        token.inside = AnchorReach::InText;
        token.element = std::string(name);
        if (name == "plaintext") {
            token.end = size;
            return token;
        }
        // To "</name" followed by a blank, "/" or ">", in any letter case.
        for (qsizetype from = token.end;;) {
            const qsizetype close = find("</", from);
            if (close >= size) {
                token.end = size;
                break;
            }
            const qsizetype after = close + 2 + static_cast<qsizetype>(name.size());
            bool same = after <= size;
            for (std::size_t i = 0; same && i < name.size(); ++i)
                same = Lower(at(close + 2 + static_cast<qsizetype>(i))) == name[i];
            if (same &&
                (after == size || IsBlank(at(after)) || at(after) == '/' || at(after) == '>')) {
                token.end = close;
                break;
            }
            from = close + 2;
        }
    }
    return token;
}

void BrowserView::walkTo(qsizetype position)
{
    const auto size = static_cast<qsizetype>(m_text.size());
    while (m_pos < position && m_pos < size) {
        const void* hit =
            std::memchr(m_text.data() + m_pos, '<', static_cast<std::size_t>(size - m_pos));
        if (!hit) {
            m_pos = size;
            return;
        }
        const qsizetype lt = static_cast<const char*>(hit) - m_text.data();
        if (lt >= position) {
            m_pos = position;
            return;
        }
        const char next = lt + 1 < size ? m_text[static_cast<std::size_t>(lt) + 1] : '\0';
        if (!IsAsciiLetter(next) && next != '!' && next != '/' && next != '?') {
            m_pos = lt + 1; // a "<" that starts no tag is text
            continue;
        }
        m_last = readToken(lt);
        if (m_last.anchor && lt != m_asked)
            m_unasked.push_back(lt);
        m_pos = std::max(m_last.end, lt + 1);
    }
}

Reach BrowserView::reachOf(qsizetype lt)
{
    if (lt < m_pos) {
        // Inside the last token read.
        if (m_last.inside == AnchorReach::InText && lt >= m_last.tagEnd)
            return {AnchorReach::InText, m_last.element};
        return {m_last.inside == AnchorReach::InText ? AnchorReach::InTag : m_last.inside, {}};
    }
    walkTo(lt);
    if (lt < m_pos)
        return reachOf(lt);
    m_asked = lt;
    return {};
}

void BrowserView::finish()
{
    walkTo(static_cast<qsizetype>(m_text.size()));
}

std::vector<qsizetype> BrowserView::takeUnasked()
{
    return std::exchange(m_unasked, {});
}

} // namespace corvana
