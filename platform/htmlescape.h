#pragma once

#include <QByteArray>
#include <string_view>

namespace corvana {

// Letters and digits as markup names and references know them, whatever the locale.
inline bool IsAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

enum class Ampersands {
    Escape,         // every "&": the text is plain text
    KeepReferences, // an "&" that starts a reference stays: the text is markup already
};

// UTF-8 text made safe inside markup and inside a double-quoted attribute: quotes, angle
// brackets and ampersands escaped, so that it can neither open nor close a tag or a value.
void AppendHtmlEscaped(QByteArray& out, std::string_view utf8, Ampersands ampersands);

} // namespace corvana
