/*
 * Opens the URL held in an Internet Shortcut file through the desktop. CreateLink must succeed
 * first: it reads the URL into m_url and sets m_hasObject, which DoVerb requires. DoVerb then
 * turns the URL into a plain ASCII argument, checks its length and passes it to the opener
 * callback. Both report failure as an oleerror number, so a caller can tell a missing file from an
 * unusable address.
 */
#include "services/shortcutopener.h"

#include "inifile/profile.h"
#include "platform/webaddress.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <limits>

namespace corvana {

namespace {

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool StartOpener(const QString& argument)
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        // BROWSER may list several programs separated by colons; only the first is tried.
        const QString browser = qEnvironmentVariable("BROWSER").section(u':', 0, 0);
        program = browser.isEmpty() ? QString() : QStandardPaths::findExecutable(browser);
    }
    // The argument goes as one list element without a shell, so characters such as "&" need no
    // quoting. True means the program started, not that it opened the address.
    return !program.isEmpty() && QProcess::startDetached(program, {argument});
}

} // namespace

bool HasUrlScheme(const QString& url)
{
    if (url.isEmpty() || !IsAsciiLetter(url.front().unicode()))
        return false;
    for (const QChar c : url) {
        const char16_t u = c.unicode();
        if (u == u':')
            return true;
        if (!IsAsciiLetter(u) && !(u >= u'0' && u <= u'9') && u != u'+' && u != u'-' && u != u'.')
            return false;
    }
    // No colon was found, so "example" is refused just as "a/b:c" is at its slash.
    return false;
}

std::optional<QString> OpenerArgument(const QString& url)
{
    if (!HasUrlScheme(url))
        return std::nullopt;
    // The browser reads a web address itself, but drops a tab or line break in it only when
    // it arrives as one, not as the %09 it would be below.
    const WebAddress web = ReadAddress(url);
    QString given = url;
    if (web.kind == WebAddress::Kind::Special &&
        (web.scheme == QLatin1String("http") || web.scheme == QLatin1String("https")))
        given.remove(u'\t').remove(u'\n').remove(u'\r');
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(given.size());
    for (const char ch : given.toUtf8()) {
        const auto byte = static_cast<unsigned char>(ch);
        // "%" (0x25) is passed through, so an escape already written is not encoded twice. A space
        // becomes %20, and "é", bytes C3 A9 in UTF-8, becomes %C3%A9.
        if (byte <= 0x20 || byte >= 0x7F) {
            out += u'%';
            out += QLatin1Char(kHex[byte >> 4]);
            out += QLatin1Char(kHex[byte & 0xF]);
        } else {
            out += QLatin1Char(ch);
        }
    }
    return out;
}

ShortcutOpener::ShortcutOpener(UrlOpener opener) : m_opener(std::move(opener))
{
    if (!m_opener)
        m_opener = StartOpener;
}

int ShortcutOpener::CreateLink(const QString& sourceFile)
{
    // Cleared first, so that after a failed call DoVerb returns kNoObject instead of opening the
    // previous file's URL.
    m_hasObject = false;
    if (!QFileInfo::exists(sourceFile))
        return oleerror::kFileNotFound;
    const QString section = QStringLiteral("InternetShortcut");
    const QString key = QStringLiteral("URL");
    const auto url = GetProfileString(section, key, sourceFile, SourceEncoding,
                                      std::numeric_limits<qint64>::max());
    if (!url)
        return oleerror::kPathFileAccess;
    m_url = *url;
    m_hasObject = true;
    return 0;
}

int ShortcutOpener::DoVerb()
{
    if (!m_hasObject)
        return oleerror::kNoObject;
    const auto argument = OpenerArgument(m_url);
    if (!argument)
        return oleerror::kNoAddress;
    if (argument->size() > kMaxOpenerArgument) // all ASCII by now: one byte a character
        return oleerror::kAddressTooLong;
    return m_opener(*argument) ? 0 : oleerror::kNoAssociatedApplication;
}

} // namespace corvana
