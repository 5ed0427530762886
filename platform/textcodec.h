#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace corvana {

// How a document's bytes became text. Files written from a document use the same
// encoding, so its bytes come back exactly as they were read.
enum class TextEncoding { Utf8, Latin1 };

bool IsValidUtf8(std::string_view bytes);

// UTF-8 when the bytes are valid UTF-8, Latin-1 otherwise.
TextEncoding DetectEncoding(std::string_view bytes);

QString DecodeText(std::string_view bytes, TextEncoding encoding);
QByteArray EncodeText(QStringView text, TextEncoding encoding);

} // namespace corvana
