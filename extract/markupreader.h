#pragma once

#include "extract/bookmarkstructure.h"

#include <array>
#include <string_view>
#include <vector>

namespace corvana {

// One attribute of a start tag: name and value as spans of the text (an attribute written
// without "=" has an empty value).
struct TagAttribute
{
    ByteSpan name;
    ByteSpan value;
};

struct StartTag
{
    std::vector<TagAttribute> attributes; // those that could be read whole, in order
    qsizetype end = -1;                   // the ">" that ends the tag, -1 when none does
};

// Reads tags as a browser tokenises them: a quoted value may hold ">" and "<". Looks no
// further than a limit given with each call. Meant for positions that mostly grow: the next
// quote or angle bracket is remembered, so a document full of unclosed quotes costs one
// pass, not one pass a tag.
class MarkupReader
{
public:
    explicit MarkupReader(std::string_view text) : m_text(text) {}

    qsizetype size() const { return static_cast<qsizetype>(m_text.size()); }

    // The attributes of a start tag whose name ends just before from, up to its ">". A quoted
    // value that does not close before limit cannot be read whole: it is dropped with all
    // that follows it, and the tag ends at the first ">" after its opening quote.
    StartTag readStartTag(qsizetype from, qsizetype limit);

    // Where the content that starts at from ends: at the "<" of the end tag named closeName
    // ("a", "h3"), or of the first tag of a bookmark file's frame (a list, a term, a heading,
    // a separator, another anchor) that ends an element left open, or of a tag that cannot
    // be read whole; at limit when none comes first.
    qsizetype contentEnd(qsizetype from, qsizetype limit, std::string_view closeName);

    // The first c at or after from, or size().
    qsizetype next(char c, qsizetype from);

private:
    std::string_view m_text;
    // By the characters '"', '\'', '<', '>': the search last made and what it found.
    struct Memo
    {
        qsizetype from = -1;
        qsizetype found = -1;
    };
    std::array<Memo, 4> m_memos;
};

// A tag's name, in lower case ASCII, from the character after its "<" ("/a" for an end tag),
// and where the name ends.
struct TagName
{
    std::string name;
    qsizetype end = 0;
};
TagName ReadTagName(std::string_view text, qsizetype afterLt);

// Markup that a title may keep: inline text styles, which change no structure.
bool IsInlineTag(std::string_view lowerName);

} // namespace corvana
