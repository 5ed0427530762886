#pragma once

#include "platform/savefile.h"
#include "platform/textcodec.h"

#include <QString>

namespace corvana {

inline const QString kShortcutFileName = QStringLiteral("temper.url");

// The URL the shortcut holds for a listed link: an absolute URL exactly as listed; a
// relative reference resolved against the document's location, as a browser resolves a
// link clicked in that document ("sub/a b.htm" in /d/x.html is file:///d/sub/a%20b.htm).
// A blank one, or one that makes no URL, stays as it is, and the opener refuses it.
QString ShortcutUrl(const QString& listed, const QString& documentPath);

// "[InternetShortcut]" CR LF "URL=" url CR LF, the URL's bytes exactly as the document
// holds them.
QByteArray ShortcutFileBytes(std::string_view url);
QByteArray ShortcutFileBytes(QStringView url, const TextEncoding& encoding);

Outcome WriteShortcutFile(const QString& path, std::string_view url);
Outcome WriteShortcutFile(const QString& path, QStringView url, const TextEncoding& encoding);

} // namespace corvana
