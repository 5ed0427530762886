#pragma once

#include "platform/services.h"

#include <QUrl>
#include <functional>

namespace corvana {

// Carries out an Internet Shortcut file's default action, as the desktop's handler for
// such files does: reads the URL from the file and hands it to the desktop's URL opener.
class ShortcutOpener final : public OleContainer
{
public:
    using UrlOpener = std::function<bool(const QUrl&)>;
    // By default the desktop services, which start the desktop's opener (xdg-open).
    explicit ShortcutOpener(UrlOpener opener = {});

    int CreateLink(const QString& sourceFile) override;
    int DoVerb() override;

private:
    UrlOpener m_opener;
    QString m_url;
    bool m_hasObject = false;
};

} // namespace corvana
