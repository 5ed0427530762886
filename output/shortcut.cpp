#include "output/shortcut.h"

namespace corvana {

QByteArray ShortcutFileBytes(std::string_view url)
{
    return QByteArrayLiteral("[InternetShortcut]\r\nURL=") +
           QByteArray(url.data(), static_cast<qsizetype>(url.size())) + QByteArrayLiteral("\r\n");
}

QByteArray ShortcutFileBytes(QStringView url, const TextEncoding& encoding)
{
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
