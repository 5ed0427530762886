/*
 * Finds tags, their attributes and the end of an element's content in one text by moving byte
 * offsets forward over it. Content is walked from "<" to "<": the tag's name is read first, and
 * its end is where attribute reading starts, which in turn gives the ">" to go on from. Quote and
 * bracket searches go through one set of remembered hits, so even reading changes the reader's
 * state. The text is only viewed, never copied, so it must outlive the reader, and attribute spans
 * are offsets into it.
 */
#include "extract/markupreader.h"

#include <algorithm>
#include <cstring>

namespace corvana {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char AsciiLower(char c)
{
    // Bytes outside A to Z pass unchanged, so UTF-8 sequences stay intact whatever the locale.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Everything but the first three characters lands in the slot of ">", so next() must filter out
// other characters before it asks.
std::size_t MemoSlot(char c)
{
    switch (c) {
    case '"':
        return 0;
    case '\'':
        return 1;
    case '<':
        return 2;
    default:
        return 3;
    }
}

// The tags that frame a bookmark file's entries: an element left open ends at any of them.
bool IsFrameTag(std::string_view name)
{
    // End tags carry their "/" as ReadTagName stores it. "/a" is not here: a stray one inside a
    // heading is passed over.
    static constexpr std::string_view kFrame[] = {"a",  "dl", "/dl", "dt", "dd",
                                                  "h1", "h3", "/h3", "hr", "title"};
    return std::find(std::begin(kFrame), std::end(kFrame), name) != std::end(kFrame);
}

} // namespace

qsizetype MarkupReader::next(char c, qsizetype from)
{
    if (from >= size())
        return size();
    if (c != '"' && c != '\'' && c != '<' && c != '>') {
        const void* hit =
            std::memchr(m_text.data() + from, c, m_text.size() - static_cast<std::size_t>(from));
        return hit ? static_cast<const char*>(hit) - m_text.data() : size();
    }
    Memo& memo = m_memos[MemoSlot(c)];
    // The hit still holds if the new start lies between the old start and the hit: after a search
    // from 10 that found 50, a call from 30 returns 50, while 5 or 51 searches anew. A miss is
    // stored as size(), which answers all later starts at once.
    if (memo.from >= 0 && memo.from <= from && memo.found >= from)
        return memo.found;
    const void* hit =
        std::memchr(m_text.data() + from, c, m_text.size() - static_cast<std::size_t>(from));
    memo = {from, hit ? static_cast<const char*>(hit) - m_text.data() : size()};
    return memo.found;
}

StartTag MarkupReader::readStartTag(qsizetype from, qsizetype limit)
{
    StartTag tag;
    limit = std::min(limit, size());
    qsizetype pos = from;
    const auto at = [&](qsizetype i) { return m_text[static_cast<std::size_t>(i)]; };
    while (pos < limit) {
        const char c = at(pos);
        if (IsBlank(c) || c == '/') {
            ++pos;
            continue;
        }
        if (c == '>') {
            tag.end = pos;
            return tag;
        }
        // A name runs to a blank, "/", ">" or "="; an "=" in its first place belongs to it.
        TagAttribute attribute;
        const qsizetype nameStart = pos;
        // The first character is taken unseen, which lets a name begin with "=" and makes each
        // round advance.
        ++pos;
        while (pos < limit && !IsBlank(at(pos)) && at(pos) != '/' && at(pos) != '>' &&
               at(pos) != '=')
            ++pos;
        attribute.name = {nameStart, pos - nameStart};
        qsizetype look = pos;
        while (look < limit && IsBlank(at(look)))
            ++look;
        if (look >= limit || at(look) != '=') {
            tag.attributes.push_back(attribute);
            pos = look;
            continue;
        }
        pos = look + 1;
        while (pos < limit && IsBlank(at(pos)))
            ++pos;
        if (pos >= limit)
            break;
        const char quote = at(pos);
        if (quote == '"' || quote == '\'') {
            const qsizetype close = next(quote, pos + 1);
            // The search may run past limit, so a hit there counts as no closing quote.
            if (close >= limit) {
                const qsizetype gt = next('>', pos + 1);
                tag.end = gt < limit ? gt : -1;
                return tag;
            }
            // The span leaves out the quotes: in a="bc" read from 0, the quotes are at 2 and 5,
            // giving start 3 and length 2.
            attribute.value = {pos + 1, close - pos - 1};
            pos = close + 1;
        } else if (quote != '>') {
            const qsizetype valueStart = pos;
            // Unlike a name, an unquoted value may hold "/", as URLs do. For "a=>" the value stays
            // empty and the ">" is left to end the tag.
            while (pos < limit && !IsBlank(at(pos)) && at(pos) != '>')
                ++pos;
            attribute.value = {valueStart, pos - valueStart};
        }
        tag.attributes.push_back(attribute);
    }
    return tag;
}

qsizetype MarkupReader::contentEnd(qsizetype from, qsizetype limit, std::string_view closeName)
{
    limit = std::min(limit, size());
    qsizetype pos = from;
    while (pos < limit) {
        const qsizetype lt = next('<', pos);
        if (lt >= limit)
            return limit;
        const TagName tag = ReadTagName(m_text, lt + 1);
        if ((tag.name.size() == closeName.size() + 1 && tag.name[0] == '/' &&
             std::string_view(tag.name).substr(1) == closeName) ||
            IsFrameTag(tag.name))
            return lt;
        if (tag.name.empty() || tag.name[0] == '!' || tag.name[0] == '/') {
            // A comment, declaration or end tag: its attributes, if any, mean nothing.
            const qsizetype gt = next('>', lt + 1);
            if (gt >= limit)
                return lt;
            pos = gt + 1;
            continue;
        }
        // Attributes are read only to find the true end, so that a "<" or ">" in a quoted value is
        // not taken for markup.
        const StartTag inner = readStartTag(tag.end, limit);
        if (inner.end < 0)
            return lt;
        pos = inner.end + 1;
    }
    return limit;
}

TagName ReadTagName(std::string_view text, qsizetype afterLt)
{
    TagName tag;
    auto pos = static_cast<std::size_t>(std::max<qsizetype>(afterLt, 0));
    // Taken before the loop, which stops at "/": "</A>" gives "/a", and "<br/>" gives "br".
    if (pos < text.size() && text[pos] == '/') {
        tag.name += '/';
        ++pos;
    }
    // No tag that matters has a long name; a longer one is kept whole but not compared.
    while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != '/' && text[pos] != '>' &&
           text[pos] != '<') {
        // Only 16 characters are stored, but pos passes the whole name, so the attributes still
        // start in the right place.
        if (tag.name.size() < 16)
            tag.name += AsciiLower(text[pos]);
        ++pos;
    }
    tag.end = static_cast<qsizetype>(pos);
    return tag;
}

bool IsInlineTag(std::string_view lowerName)
{
    static constexpr std::string_view kInline[] = {
        "b",    "i",   "u",    "s",    "em",  "strong", "small", "big",  "span",
        "font", "sub", "sup",  "code", "tt",  "mark",   "abbr",  "cite", "q",
        "kbd",  "var", "samp", "del",  "ins", "strike", "br",    "wbr"};
    if (lowerName.starts_with('/'))
        lowerName.remove_prefix(1);
    return std::find(std::begin(kInline), std::end(kInline), lowerName) != std::end(kInline);
}

} // namespace corvana
