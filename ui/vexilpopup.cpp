#include "ui/vexilpopup.h"

#include "ui/vexilfrm.h"
#include "widgets/twips.h"

#include <QCursor>
#include <QMenu>
#include <QMenuBar>

namespace corvana {

VexilPOPUP::VexilPOPUP(VEXILfrm& mainWindow)
    : QWidget(&mainWindow, Qt::Window), m_main(mainWindow), m_menuBar(new QMenuBar(this))
{
    setObjectName(QStringLiteral("VexilPOPUP"));
    setWindowTitle(QStringLiteral("popup"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setGeometry(TwipsRect(this, 2445, 3810, 6690, 2835));

    QMenu* popup = m_menuBar->addMenu(QStringLiteral("Popup"));
    popup->setObjectName(QStringLiteral("mnuPopup"));
    QAction* remove = popup->addAction(QStringLiteral("Remove Link"));
    remove->setObjectName(QStringLiteral("mnuRemoveLink"));
    connect(remove, &QAction::triggered, this, &VexilPOPUP::mnuRemoveLink_Click);
    QAction* connectLink = popup->addAction(QStringLiteral("Connect Link"));
    connectLink->setObjectName(QStringLiteral("mnuConnectLink"));
    connect(connectLink, &QAction::triggered, this, &VexilPOPUP::mnuConnectLink_Click);
}

QMenu* VexilPOPUP::SubMenu(int index) const
{
    const QList<QAction*> menus = m_menuBar->actions();
    return index >= 0 && index < menus.size() ? menus[index]->menu() : nullptr;
}

void VexilPOPUP::mnuRemoveLink_Click()
{
    // Both lists lose the selected entries together, as one undoable step. With nothing
    // selected nothing changes; afterwards nothing is selected.
    m_main.RemoveSelectedLinks(false);
}

void VexilPOPUP::mnuConnectLink_Click()
{
    m_main.List1_DblClick(1);
}

void ShowPopupMenu(Qt::MouseButton button, VexilPOPUP& popupForm)
{
    if (button != Qt::RightButton)
        return;
    ShowPopupMenuAt(QCursor::pos(), popupForm);
}

void ShowPopupMenuAt(QPoint globalPos, VexilPOPUP& popupForm)
{
    if (QMenu* menu = popupForm.SubMenu(0))
        menu->exec(globalPos);
}

} // namespace corvana
