#pragma once

#include <QString>

namespace corvana {

// Text as a reader should see it: numeric character references (&#39; &#x1F600;) and the
// named references of HTML (&amp; &eacute; &NotEqualTilde;) replaced by their characters.
// Anything that is not a reference is left as it stands. A legacy name without ";" (&amp
// &copy) counts, as it does in a browser's text.
QString DecodeCharacterReferences(QStringView text);

// The same for an attribute value such as an address, where a legacy name without ";"
// counts only when no letter, digit or "=" follows it ("?a=1&copy=2" keeps "&copy").
QString DecodeAttributeValue(QStringView text);

} // namespace corvana
