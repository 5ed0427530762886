/*
 * Runs a shortcut in two steps: CreateLink reads the URL out of the file and stores it, then
 * DoVerb hands it to the opener. Both return 0 or an oleerror code.
 */
#include "platform/shortcutopener.h"

#include "platform/profile.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace corvana {

ShortcutOpener::ShortcutOpener(UrlOpener opener) : m_opener(std::move(opener))
{
    if (!m_opener)
        m_opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

int ShortcutOpener::CreateLink(const QString& sourceFile)
{
    // Cleared first, so that after a failed CreateLink DoVerb refuses instead of opening the URL
    // stored before.
    m_hasObject = false;
    if (!QFileInfo::exists(sourceFile))
        return oleerror::kFileNotFound;
    const auto url =
        GetProfileString(QStringLiteral("InternetShortcut"), QStringLiteral("URL"), sourceFile);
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
    return m_opener(QUrl(m_url)) ? 0 : oleerror::kNoAssociatedApplication;
}

} // namespace corvana
