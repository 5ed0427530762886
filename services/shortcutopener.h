#pragma once

#include "services/services.h"

#include <QString>
#include <functional>
#include <optional>

namespace corvana {

// True when url begins with a scheme ("https:", "mailto:"), which makes it absolute.
bool HasUrlScheme(const QString& url);

// What the desktop's opener is given for the URL of a shortcut: the URL exactly as written,
// with only the characters that cannot stand in a URL (blanks, control characters,
// non-ASCII) percent-encoded, non-ASCII as UTF-8. Nothing for a text without a scheme (an
// empty one, a relative reference, anything starting with "-"): it is never passed on.
std::optional<QString> OpenerArgument(const QString& url);

// The longest argument the system passes to a program: 128 KiB with its closing NUL.
inline constexpr qsizetype kMaxOpenerArgument = 128 * 1024 - 1;

// Carries out an Internet Shortcut file's default action, as the desktop's handler for
// such files does: reads the URL from the file and hands it to the desktop's URL opener.
class ShortcutOpener final : public OleContainer
{
public:
    using UrlOpener = std::function<bool(const QString&)>;
    // By default xdg-open, or the program that $BROWSER names when there is none.
    explicit ShortcutOpener(UrlOpener opener = {});

    int CreateLink(const QString& sourceFile) override;
    int DoVerb() override;

private:
    UrlOpener m_opener;
    QString m_url;
    bool m_hasObject = false;
};

} // namespace corvana
