/*
 * Turns a listed link into the bytes of an Internet shortcut and writes them to disk. ShortcutUrl
 * settles the address first; the text overloads then encode it and end in the same byte layout as
 * the raw ones.
 */
#include "output/shortcut.h"

#include "services/shortcutopener.h"
#include "platform/webaddress.h"

#include <QFileInfo>
#include <QUrl>

namespace corvana {

QString ShortcutUrl(const QString& listed, const QString& documentPath)
{
    if (listed.trimmed().isEmpty() || HasUrlScheme(listed) || documentPath.isEmpty())
        return listed;
    // The path is made absolute first, since a relative one gives no usable base. Full encoding
    // keeps a '#' or '%' in a folder name from being read as URL syntax.
    const QString base = QUrl::fromLocalFile(QFileInfo(documentPath).absoluteFilePath())
                             .toString(QUrl::FullyEncoded);
    const WebAddress resolved = ReadAddress(listed, base);
    return resolved.kind == WebAddress::Kind::Special ? resolved.href : listed;
}

QByteArray ShortcutFileBytes(std::string_view url)
{
    return QByteArrayLiteral("[InternetShortcut]\r\nURL=") +
           QByteArray(url.data(), static_cast<qsizetype>(url.size())) + QByteArrayLiteral("\r\n");
}

QByteArray ShortcutFileBytes(QStringView url, const TextEncoding& encoding)
{
    // The view passed on points into these bytes, so they need a name that outlives the call.
    const QByteArray bytes = encoding.encode(url);
    return ShortcutFileBytes(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

Outcome WriteShortcutFile(const QString& path, std::string_view url)
{
    return WriteWholeFile(path, ShortcutFileBytes(url));
}

Outcome WriteShortcutFile(const QString& path, QStringView url, const TextEncoding& encoding)
{
    return WriteWholeFile(path, ShortcutFileBytes(url, encoding));
}

} // namespace corvana
