/*
 * Copies text byte by byte into the output, replacing markup characters; the bytes of multi-byte
 * UTF-8 characters never equal one and pass unchanged.
 */
#include "platform/htmlescape.h"

namespace corvana {
namespace {

// "&name;", "&#123;" or "&#x1F;" at text[at].
bool StartsReference(std::string_view text, std::size_t at)
{
    // The name is not looked up: "&foo;" counts, while "&;" and "&#;" do not, having nothing
    // before the semicolon. Nor does "AT&T", where the text ends first.
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#')
        ++i;
    const std::size_t first = i;
    while (i < text.size() && IsAsciiAlnum(text[i]))
        ++i;
    return i > first && i < text.size() && text[i] == ';';
}

} // namespace

void AppendHtmlEscaped(QByteArray& out, std::string_view utf8, Ampersands ampersands)
{
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        switch (utf8[i]) {
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += ampersands == Ampersands::KeepReferences && StartsReference(utf8, i) ? "&"
                                                                                        : "&amp;";
            break;
        default:
            out += utf8[i];
        }
    }
}

} // namespace corvana
