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

// "[InternetShortcut]" CR LF "URL=" url CR LF, the URL exactly as given.
QByteArray ShortcutFileBytes(QStringView url, TextEncoding encoding);

Outcome WriteShortcutFile(const QString& path, QStringView url, TextEncoding encoding);

} // namespace corvana
