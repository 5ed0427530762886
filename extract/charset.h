#pragma once

#include "platform/textcodec.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvana {

// The encoding label that a document declares in its first 1,024 bytes, through
// <meta charset=...> or <meta http-equiv="Content-Type" content="...; charset=...">, or ""
// when it declares none. Comments are skipped, and the first declaration of a label that
// TextEncoding knows counts.
std::string DeclaredCharset(std::string_view document);

// The encoding a document declares, windows-1252 when it declares none.
TextEncoding DeclaredEncoding(std::string_view document);

struct ByteOrderMark
{
    enum Kind { Utf8, Utf16Le, Utf16Be } kind;
    qsizetype size;
};
// The byte-order mark that begins a document: it decides the encoding.
std::optional<ByteOrderMark> ByteOrderMarkOf(std::string_view document);

// How a document's bytes are shown: UTF-8 when a UTF-8 byte-order mark begins them or when
// they are valid UTF-8, whatever the document declares (documents saved by this program
// rely on it); otherwise the encoding the document declares, windows-1252 when none.
// UTF-16 documents are turned into UTF-8 before this (see ByteOrderMarkOf).
TextEncoding DocumentEncoding(std::string_view document);
// The same; characters is how many the document holds when checking UTF-8 counted them
// on the way, -1 otherwise.
TextEncoding DocumentEncoding(std::string_view document, qsizetype& characters);

} // namespace corvana
