#pragma once

#include <QString>

namespace corvana {

// A title as a reader should see it: numeric character references (&#39; &#x1F600;) and the
// named references of HTML (&amp; &eacute;) replaced by their characters. Anything that is
// not a complete reference is left as it stands.
QString DecodeCharacterReferences(QStringView text);

} // namespace corvana
