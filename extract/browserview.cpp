#include "extract/browserview.h"

#include "platform/bytesearch.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace corvana {
namespace {

// What ends a tag's name, an attribute's name or an unquoted value, looked up at once.
enum : unsigned char { kBlank = 1, kSlash = 2, kGt = 4, kEq = 8 };

constexpr std::array<unsigned char, 256> kClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (const char c : std::string_view(" \t\n\r\f"))
        classes[static_cast<unsigned char>(c)] = kBlank;
    classes['/'] = kSlash;
    classes['>'] = kGt;
    classes['='] = kEq;
    return classes;
}();

unsigned char ClassOf(char c)
{
    return kClasses[static_cast<unsigned char>(c)];
}

bool IsAsciiLetter(char c)
{
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The elements whose content a browser reads as text up to their end tag.
constexpr std::array<std::string_view, 9> kTextElements = {
    "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"};

// The name as kept in kTextElements, or empty.
std::string_view TextElement(std::string_view name)
{
    const auto* hit = std::find(kTextElements.begin(), kTextElements.end(), name);
    return hit == kTextElements.end() ? std::string_view() : *hit;
}

} // namespace

void BrowserView::readToken(qsizetype lt)
{
    const char* const s = m_text.data();
    const auto size = static_cast<qsizetype>(m_text.size());
    const auto at = [&](qsizetype i) { return i < size ? s[i] : '\0'; };
    const auto find = [&](char c, qsizetype from) {
        return from >= size ? size : static_cast<qsizetype>(FindByte(s + from, s + size, c) - s);
    };
    const auto findText = [&](std::string_view what, qsizetype from) {
        const std::size_t hit = m_text.find(what, static_cast<std::size_t>(from));
        return hit == std::string_view::npos ? size : static_cast<qsizetype>(hit);
    };
    // Read into the last token in place: a token returned and copied costs a stall at each tag.
    Token& token = m_last;
    token = Token{};
    token.start = lt;
    const char first = at(lt + 1);
    if (first == '!' && at(lt + 2) == '-' && at(lt + 3) == '-') {
        token.inside = AnchorReach::InComment;
        if (at(lt + 4) == '>')
            token.end = lt + 5; // "<!-->"
        else if (at(lt + 4) == '-' && at(lt + 5) == '>')
            token.end = lt + 6; // "<!--->"
        else
            token.end = std::min(findText("-->", lt + 4) + 3, size);
        return;
    }
    const bool endTag = first == '/';
    const qsizetype nameStart = lt + (endTag ? 2 : 1);
    if (first == '!' || first == '?' || (endTag && !IsAsciiLetter(at(nameStart)))) {
        // A declaration or a bogus comment, to the next ">".
        token.inside = AnchorReach::InComment;
        token.end = std::min(find('>', lt + 1) + 1, size);
        return;
    }
    // A tag: its name, then attributes whose quoted values may hold anything, to its ">".
    qsizetype pos = nameStart;
    // A line break the loader dropped ends the name as a blank would. Tags are read in
    // order, so the joins are passed through once.
    qsizetype nameLimit = size;
    if (m_joins) {
        const std::vector<qsizetype>& joins = *m_joins;
        while (m_join < joins.size() && joins[m_join] <= nameStart)
            ++m_join;
        if (m_join < joins.size())
            nameLimit = std::min(nameLimit, joins[m_join]);
    }
    while (pos < nameLimit && !(ClassOf(s[pos]) & (kBlank | kSlash | kGt)))
        ++pos;
    // Only "a" and the text elements' names (three to nine letters) matter, and only in a
    // start tag; no allocation for them, and no copy at all for the many other tags.
    const qsizetype nameLength = pos - nameStart;
    const bool isA = !endTag && nameLength == 1 && Lower(s[nameStart]) == 'a';
    char nameBuffer[10] = {};
    const bool maybeText = !endTag && nameLength >= 3 && nameLength <= 9;
    if (maybeText) {
        for (qsizetype i = 0; i < nameLength; ++i)
            nameBuffer[i] = Lower(s[nameStart + i]);
    }
    const std::string_view name(nameBuffer, maybeText ? static_cast<std::size_t>(nameLength) : 0);
    bool href = false;
    while (pos < size && s[pos] != '>') {
        if (ClassOf(s[pos]) & (kBlank | kSlash)) {
            ++pos;
            continue;
        }
        const qsizetype attrStart = pos;
        ++pos; // an "=" in the first place belongs to the name
        while (pos < size && !(ClassOf(s[pos]) & (kBlank | kSlash | kGt | kEq)))
            ++pos;
        href = href || (pos - attrStart == 4 && (s[attrStart] | 0x20) == 'h' &&
                        (s[attrStart + 1] | 0x20) == 'r' && (s[attrStart + 2] | 0x20) == 'e' &&
                        (s[attrStart + 3] | 0x20) == 'f');
        while (pos < size && (ClassOf(s[pos]) & kBlank))
            ++pos;
        if (pos >= size || s[pos] != '=')
            continue;
        ++pos;
        while (pos < size && (ClassOf(s[pos]) & kBlank))
            ++pos;
        const char quote = at(pos);
        if (quote == '"' || quote == '\'') {
            const qsizetype close = find(quote, pos + 1);
            // A quote that never closes: the tag ends at the first ">" after it, as the
            // markup reader and libxml2 read it.
            pos = close < size ? close + 1 : find('>', pos + 1);
        } else {
            while (pos < size && !(ClassOf(s[pos]) & (kBlank | kGt)))
                ++pos;
        }
    }
    token.end = std::min(pos + 1, size);
    token.tagEnd = token.end;
    token.anchor = isA && href && pos < size;
    if (!maybeText || pos >= size)
        return;
    const std::string_view element = TextElement(name);
    if (element.empty())
        return;
    token.inside = AnchorReach::InText;
    token.element = element;
    if (element == "plaintext") {
        token.end = size;
        return;
    }
    // To "</name" followed by a blank, "/" or ">", in any letter case.
    for (qsizetype from = token.end;;) {
        const qsizetype close = findText("</", from);
        if (close >= size) {
            token.end = size;
            break;
        }
        const qsizetype after = close + 2 + static_cast<qsizetype>(element.size());
        bool same = after <= size;
        for (std::size_t i = 0; same && i < element.size(); ++i)
            same = Lower(s[close + 2 + static_cast<qsizetype>(i)]) == element[i];
        if (same && (after == size || (ClassOf(s[after]) & (kBlank | kSlash | kGt)))) {
            token.end = close;
            break;
        }
        from = close + 2;
    }
}

void BrowserView::walkTo(qsizetype position)
{
    const char* const s = m_text.data();
    const auto size = static_cast<qsizetype>(m_text.size());
    const qsizetype end = std::min(position, size);
    while (m_pos < end) {
        const qsizetype lt = FindByte(s + m_pos, s + end, '<') - s;
        if (lt == end) {
            m_pos = position;
            return;
        }
        const char next = lt + 1 < size ? s[lt + 1] : '\0';
        if (!IsAsciiLetter(next) && next != '!' && next != '/' && next != '?') {
            m_pos = lt + 1; // a "<" that starts no tag is text
            continue;
        }
        readToken(lt);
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
            return {AnchorReach::InText, std::string(m_last.element)};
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
