/*
 * Decides how the bytes of a document are to be read. DocumentEncoding goes by a UTF-8 mark first,
 * then by whether the bytes are valid UTF-8, and only then by what the document declares. For
 * that, DeclaredCharset walks the start of the text, stepping over comments and other tags, and
 * gives each <meta> tag to MetaCharset, which reads it through NextAttribute. These share one
 * position that only moves forward, and where it stops tells a finished tag from one the window
 * cuts off.
 */
#include "extract/charset.h"

#include <optional>

namespace corvana {
namespace {

constexpr std::size_t kDeclarationWindow = 1024;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The prefix must be in lower case, as only the text is folded, and at must not exceed
// text.size(), or the subtraction wraps around.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        if (Lower(text[at + k]) != prefix[k])
            return false;
    }
    return true;
}

std::string LowerCopy(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = Lower(c);
    return out;
}

struct Attribute
{
    std::string name; // lower case
    std::string value;
};

// Reads the attribute at pos in a tag, HTML's way; nothing at the tag's end.
std::optional<Attribute> NextAttribute(std::string_view s, std::size_t& pos)
{
    while (pos < s.size() && (IsSpace(s[pos]) || s[pos] == '/'))
        ++pos;
    // At a ">" pos stays on it, while at the end of the text it equals s.size(). MetaCharset
    // relies on that difference.
    if (pos >= s.size() || s[pos] == '>')
        return std::nullopt;
    Attribute a;
    // An "=" in the first place goes into the name, so a name is never empty and each call that
    // returns an attribute moves pos forward.
    while (pos < s.size() && !IsSpace(s[pos]) && s[pos] != '/' && s[pos] != '>' &&
           (s[pos] != '=' || a.name.empty()))
        a.name += Lower(s[pos++]);
    while (pos < s.size() && IsSpace(s[pos]))
        ++pos;
    if (pos >= s.size() || s[pos] != '=')
        return a;
    ++pos;
    while (pos < s.size() && IsSpace(s[pos]))
        ++pos;
    if (pos < s.size() && (s[pos] == '"' || s[pos] == '\'')) {
        const char quote = s[pos++];
        const std::size_t end = s.find(quote, pos);
        if (end == std::string_view::npos) {
            pos = s.size(); // cut off by the window: not a declaration to trust
            return std::nullopt;
        }
        a.value = s.substr(pos, end - pos);
        pos = end + 1;
    } else {
        // A "/" does not end an unquoted value, so content=text/html is read whole.
        while (pos < s.size() && !IsSpace(s[pos]) && s[pos] != '>')
            a.value += s[pos++];
    }
    return a;
}

// The charset named in a Content-Type value: "text/html; charset=windows-1251".
std::string CharsetOfContentType(std::string_view content)
{
    // Lowering keeps the length, so positions found in this copy also hold in content, from which
    // the label is taken in its own letter case.
    const std::string lower = LowerCopy(content);
    std::size_t at = 0;
    while ((at = lower.find("charset", at)) != std::string::npos) {
        at += 7;
        std::size_t p = at;
        while (p < lower.size() && IsSpace(lower[p]))
            ++p;
        // A "charset" without "=" is passed over and the search goes on: "charset charset=utf-8"
        // still gives "utf-8".
        if (p >= lower.size() || lower[p] != '=')
            continue;
        ++p;
        while (p < lower.size() && IsSpace(lower[p]))
            ++p;
        if (p < lower.size() && (lower[p] == '"' || lower[p] == '\'')) {
            const char quote = lower[p++];
            const std::size_t end = lower.find(quote, p);
            return end == std::string::npos ? std::string()
                                            : std::string(content.substr(p, end - p));
        }
        std::size_t end = p;
        while (end < lower.size() && !IsSpace(lower[end]) && lower[end] != ';')
            ++end;
        return std::string(content.substr(p, end - p));
    }
    return {};
}

// The label a <meta> tag declares, reading its attributes from pos.
std::string MetaCharset(std::string_view s, std::size_t& pos)
{
    bool gotPragma = false;
    // Unset while no label was found, true when the label came from content and counts only beside
    // http-equiv="Content-Type", false when it came from a charset attribute. It is judged after
    // the loop because the attributes may come in any order.
    std::optional<bool> needPragma;
    std::string charset;
    std::string seen; // attribute names already read: the first of each counts
    while (const std::optional<Attribute> a = NextAttribute(s, pos)) {
        // The bars make whole names match: after "data-charset", a search for "|charset|" finds
        // nothing, so the real attribute still counts.
        const std::string key = "|" + a->name + "|";
        if (seen.find(key) != std::string::npos)
            continue;
        seen += key;
        if (a->name == "http-equiv") {
            gotPragma = gotPragma || LowerCopy(a->value) == "content-type";
        } else if (a->name == "content" && charset.empty()) {
            charset = CharsetOfContentType(a->value);
            if (!charset.empty())
                needPragma = true;
        } else if (a->name == "charset") {
            // Replaces a label already taken from content. In the other order, a label found here
            // keeps content from being looked at.
            charset = a->value;
            needPragma = false;
        }
    }
    if (pos >= s.size())
        return {}; // a tag the text ends inside declares nothing
    if (!needPragma || (*needPragma && !gotPragma))
        return {};
    return charset;
}

} // namespace

std::string DeclaredCharset(std::string_view document)
{
    const std::string_view s = document.substr(0, std::min(document.size(), kDeclarationWindow));
    std::size_t pos = 0;
    while (pos < s.size()) {
        if (s.compare(pos, 4, "<!--") == 0) {
            // The search starts at the opening dashes, so "<!-->" is a whole comment: "-->" is
            // found at pos + 2 and reading goes on at pos + 5.
            const std::size_t end = s.find("-->", pos + 2);
            if (end == std::string_view::npos)
                break;
            pos = end + 3;
        } else if (StartsWithNoCase(s, pos, "<meta") && pos + 5 < s.size() &&
                   (IsSpace(s[pos + 5]) || s[pos + 5] == '/')) {
            pos += 5;
            std::string charset = MetaCharset(s, pos);
            // With an unknown label the scan goes on from where MetaCharset stopped, so a later
            // <meta> can still decide.
            if (!charset.empty() && TextEncoding::FromLabel(charset))
                return charset;
        } else if (s[pos] == '<' && pos + 1 < s.size() &&
                   (s[pos + 1] == '!' || s[pos + 1] == '/' || s[pos + 1] == '?')) {
            const std::size_t end = s.find('>', pos);
            if (end == std::string_view::npos)
                break;
            pos = end + 1;
        } else if (s[pos] == '<' && pos + 1 < s.size() && Lower(s[pos + 1]) >= 'a' &&
                   Lower(s[pos + 1]) <= 'z') {
            // Another tag: stepped over attributes and all, so that a quoted ">" or
            // "<meta" inside a value does not count.
            while (pos < s.size() && !IsSpace(s[pos]) && s[pos] != '>')
                ++pos;
            // Called only to move pos to the tag's ">" or to the end of the window. The step after
            // it may then leave pos one past the end, which the outer loop's condition allows for.
            while (NextAttribute(s, pos)) {
            }
            ++pos;
        } else {
            ++pos;
        }
    }
    return {};
}

std::optional<ByteOrderMark> ByteOrderMarkOf(std::string_view document)
{
    if (document.starts_with("\xEF\xBB\xBF"))
        return ByteOrderMark{ByteOrderMark::Utf8, 3};
    if (document.starts_with("\xFF\xFE"))
        return ByteOrderMark{ByteOrderMark::Utf16Le, 2};
    if (document.starts_with("\xFE\xFF"))
        return ByteOrderMark{ByteOrderMark::Utf16Be, 2};
    return std::nullopt;
}

TextEncoding DeclaredEncoding(std::string_view document)
{
    const std::string label = DeclaredCharset(document);
    if (std::optional<TextEncoding> declared = TextEncoding::FromLabel(label))
        return *declared;
    return TextEncoding::Windows1252();
}

TextEncoding DocumentEncoding(std::string_view document)
{
    qsizetype characters = -1;
    return DocumentEncoding(document, characters);
}

TextEncoding DocumentEncoding(std::string_view document, qsizetype& characters)
{
    // Stays -1 when the byte-order mark decides, since nothing is counted then.
    characters = -1;
    if (document.starts_with("\xEF\xBB\xBF"))
        return TextEncoding::Utf8;
    // A negative count means that the bytes are not valid UTF-8. Plain ASCII is valid, so it ends
    // here whatever it declares; a lone 0xE9 between ASCII letters is not, and the declaration
    // decides.
    characters = Utf8CharacterCount(document);
    if (characters >= 0)
        return TextEncoding::Utf8;
    // A document declared UTF-8 stays UTF-8, each bad byte shown as U+FFFD, and one that
    // declares nothing is windows-1252.
    return DeclaredEncoding(document);
}

} // namespace corvana
