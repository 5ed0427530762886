#pragma once

#include "platform/textcodec.h"

#include <string>
#include <string_view>

namespace corvana {

// The encoding label that a document declares in its first 1,024 bytes, through
// <meta charset=...> or <meta http-equiv="Content-Type" content="...; charset=...">, or ""
// when it declares none. Comments are skipped, and the first usable declaration counts.
std::string DeclaredCharset(std::string_view document);

// How a document's bytes are shown: UTF-8 when they are valid UTF-8; otherwise the encoding
// the document declares, when a converter knows it; otherwise windows-1252.
TextEncoding DocumentEncoding(std::string_view document);

} // namespace corvana
