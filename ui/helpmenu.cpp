/*
 * Builds the two Help actions and connects them to the help viewer and the message box, both held
 * by reference and so needed as long as the actions can be triggered.
 */
#include "ui/helpmenu.h"

#include "platform/about.h"
#include "services/services.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

namespace corvana {

QList<QAction*> HelpActions(QWidget& window, HelpViewer& help, MessageBoxes& messages)
{
    auto* contents = new QAction(QStringLiteral("&Contents"), &window);
    contents->setObjectName(QStringLiteral("mnuHelpContents"));
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    QObject::connect(contents, &QAction::triggered, &window,
                     [&help] { help.ShowTopic(kHelpTopic); });

    auto* about = new QAction(QStringLiteral("&About Corvana"), &window);
    about->setObjectName(QStringLiteral("mnuAbout"));
    QObject::connect(about, &QAction::triggered, &window, [&messages] {
        // The text is put together at each click, not when the menu is built.
        messages.MsgBox(AboutText(InstalledHelpFile(QCoreApplication::applicationDirPath())));
    });
    return {contents, about};
}

} // namespace corvana
