#include "output/shortcut.h"

#include "platform/shortcutopener.h"

#include <QFileInfo>
#include <QUrl>

namespace corvana {

QString ShortcutUrl(const QString& listed, const QString& documentPath)
{
    if (listed.trimmed().isEmpty() || HasUrlScheme(listed) || documentPath.isEmpty())
        return listed;
    const QUrl relative(listed, QUrl::TolerantMode);
    if (!relative.isValid())
        return listed;
    const QUrl base = QUrl::fromLocalFile(QFileInfo(documentPath).absoluteFilePath());
    const QUrl resolved = base.resolved(relative);
    return resolved.isValid() ? resolved.toString(QUrl::FullyEncoded) : listed;
}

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
