#pragma once

#include "platform/savefile.h"
#include "platform/textcodec.h"

#include <QString>

namespace corvana {

inline const QString kShortcutFileName = QStringLiteral("temper.url");

// "[InternetShortcut]" CR LF "URL=" url CR LF, the URL's bytes exactly as the document
// holds them.
QByteArray ShortcutFileBytes(std::string_view url);
QByteArray ShortcutFileBytes(QStringView url, const TextEncoding& encoding);

Outcome WriteShortcutFile(const QString& path, std::string_view url);
Outcome WriteShortcutFile(const QString& path, QStringView url, const TextEncoding& encoding);

} // namespace corvana
