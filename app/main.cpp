#include "app/commandline.h"
#include "browser/profilefinder.h"
#include "services/shortcutopener.h"
#include "settings/settings.h"
#include "ui/browsercommands.h"
#include "ui/crashrecovery.h"
#include "ui/programicon.h"
#include "ui/vexilfrm.h"
#include "widgets/qtservices.h"
#include "widgets/windowmemory.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace corvana {

int Main(const QString& document, const std::optional<browser::BrowserProfile>& profile)
{
    InitSettingsPath();
    QtCommonDialog dialog;
    QtMessageBoxes messages;
    ShortcutOpener ole;
    QtHelpViewer help;
    IniSettings settings;
    VEXILfrm window({dialog, messages, ole, help, settings});
    dialog.setParentWindow(&window);
    messages.setParentWindow(&window);
    help.setParentWindow(&window);
    window.Recovery().WatchSessionEnd();
    // Per user, beside the settings file's per-user place; Corvana.ini holds only the document.
    new WindowMemoryKeeper(window, PerUserConfigDir() + QStringLiteral("/window.ini"));
    // A profile named at start-up is listed alone, as a document named there is.
    window.Show(document, !profile);
    if (!SettingsNotice.isEmpty())
        messages.MsgBox(SettingsNotice);
    if (document.isEmpty() && profile)
        window.Browsers().OpenProfile(*profile);
    return QApplication::exec();
}

} // namespace corvana

namespace {

bool HasDisplay()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

QString DisplayName()
{
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return QString::fromLocal8Bit(value);
    }
    return {};
}

void Print(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

// While the application starts, Qt's complaints about a display it cannot open are
// replaced by one line of ours; a fatal one ends the program with status 1, not an abort.
void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type != QtFatalMsg)
        return;
    Print(stderr, QStringLiteral("corvana: cannot open the display \"%1\"; start it in a desktop "
                                 "session, or on a virtual display with: xvfb-run -a corvana\n")
                      .arg(DisplayName()));
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const corvana::CommandLine line = corvana::ParseCommandLine(args, QDir::currentPath());
    switch (line.action) {
    case corvana::CommandLine::Action::Help:
        Print(stdout, corvana::UsageText());
        return 0;
    case corvana::CommandLine::Action::Version:
        Print(stdout, corvana::VersionText());
        return 0;
    case corvana::CommandLine::Action::Error:
        Print(stderr, QStringLiteral("corvana: %1\n").arg(line.error) + corvana::UsageText());
        return 2;
    case corvana::CommandLine::Action::ListBrowsers:
        for (const corvana::browser::BrowserProfile& profile :
             corvana::browser::FindProfiles(QDir::homePath()))
            Print(stdout,
                  corvana::BrowserListLine(profile.id, profile.displayName(), profile.store));
        return 0;
    case corvana::CommandLine::Action::Run:
        break;
    }
    std::optional<corvana::browser::BrowserProfile> profile;
    if (!line.browser.isEmpty())
        profile = corvana::browser::FindProfile(QDir::homePath(), line.browser);
    if (!line.browser.isEmpty() && !profile) {
        Print(stderr, QStringLiteral("corvana: no browser profile \"%1\" was found; corvana "
                                     "--browsers lists them\n")
                          .arg(line.browser));
        return 2;
    }
    if (!HasDisplay()) {
        Print(stderr, QStringLiteral("corvana: no graphical display is set (DISPLAY and "
                                     "WAYLAND_DISPLAY are empty); start it in a desktop session, "
                                     "or on a virtual display with: xvfb-run -a corvana\n"));
        return 1;
    }
    const QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
    // Qt takes its own options (-style, -stylesheet, -reverse, ...) from anywhere in what it
    // is given. The program has none of them, so Qt gets only its name: a document named
    // after "--" is never read as one.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(QStringLiteral("corvana"));
    QApplication::setDesktopFileName(QStringLiteral("corvana"));
    QApplication::setWindowIcon(corvana::ProgramIcon());
    return corvana::Main(line.document, profile);
}
