#pragma once

#include "platform/savefile.h"
#include "platform/textcodec.h"

#include <QString>

namespace corvana {

inline const QString kShortcutFileName = QStringLiteral("temper.url");

// "[InternetShortcut]" CR LF "URL=" url CR LF, the URL exactly as given.
QByteArray ShortcutFileBytes(QStringView url, TextEncoding encoding);

Outcome WriteShortcutFile(const QString& path, QStringView url, TextEncoding encoding);

} // namespace corvana
