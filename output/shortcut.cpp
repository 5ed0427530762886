#include "output/shortcut.h"

namespace corvana {

QByteArray ShortcutFileBytes(QStringView url, TextEncoding encoding)
{
    return QByteArrayLiteral("[InternetShortcut]\r\nURL=") + EncodeText(url, encoding) +
           QByteArrayLiteral("\r\n");
}

Outcome WriteShortcutFile(const QString& path, QStringView url, TextEncoding encoding)
{
    return WriteWholeFile(path, ShortcutFileBytes(url, encoding));
}

} // namespace corvana
