#include "app/settings.h"
#include "widgets/qtservices.h"
#include "platform/shortcutopener.h"
#include "ui/vexilfrm.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

namespace corvana {

int Main()
{
    InitSettingsPath();
    QtCommonDialog dialog;
    QtMessageBoxes messages;
    ShortcutOpener ole;
    QtHelpViewer help;
    VEXILfrm window({dialog, messages, ole, help});
    dialog.setParentWindow(&window);
    messages.setParentWindow(&window);
    help.setParentWindow(&window);
    window.Show();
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

} // namespace

int main(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fputs("Corvana is a desktop program and needs a graphical display, but none is "
                   "set (DISPLAY and WAYLAND_DISPLAY are empty).\n"
                   "Start it from a desktop session, or give it a virtual one:\n"
                   "  apt-get install xvfb && xvfb-run -a corvana\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvana"));
    QApplication::setDesktopFileName(QStringLiteral("corvana"));
    QApplication::setWindowIcon(corvana::ProgramIcon());
    return corvana::Main();
}
