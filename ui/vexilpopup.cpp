/*
 * Builds a small context menu inside a window that serves only as its holder, and pops it up on
 * request. The items run callbacks handed to the constructor, so nothing here knows about the link
 * table. The free functions differ in how they pick the screen point and meet in ShowPopupMenuAt,
 * whose exec blocks until the menu closes.
 */
#include "ui/vexilpopup.h"

#include "widgets/twips.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>

namespace corvana {

VexilPOPUP::VexilPOPUP(QWidget& mainWindow, std::function<void()> removeLink,
                       std::function<void()> connectLink)
    : QWidget(&mainWindow, Qt::Window), m_removeLink(std::move(removeLink)),
      m_connectLink(std::move(connectLink)), m_menuBar(new QMenuBar(this))
{
    setObjectName(QStringLiteral("VexilPOPUP"));
    setWindowTitle(QStringLiteral("popup"));
    // Keeps this second top-level window from counting when Qt decides whether the last window has
    // closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setGeometry(TwipsRect(this, 2445, 3810, 6690, 2835));

    QMenu* popup = m_menuBar->addMenu(QStringLiteral("Popup"));
    popup->setObjectName(QStringLiteral("mnuPopup"));
    QAction* remove = popup->addAction(QStringLiteral("Remove Link"));
    remove->setObjectName(QStringLiteral("mnuRemoveLink"));
    connect(remove, &QAction::triggered, this, &VexilPOPUP::mnuRemoveLink_Click);
    QAction* connectItem = popup->addAction(QStringLiteral("Connect Link"));
    connectItem->setObjectName(QStringLiteral("mnuConnectLink"));
    connect(connectItem, &QAction::triggered, this, &VexilPOPUP::mnuConnectLink_Click);
}

QMenu* VexilPOPUP::SubMenu(int index) const
{
    const QList<QAction*> menus = m_menuBar->actions();
    // An action without a submenu yields null as well, so callers test the result in either case.
    return index >= 0 && index < menus.size() ? menus[index]->menu() : nullptr;
}

void VexilPOPUP::mnuRemoveLink_Click()
{
    m_removeLink();
}

void VexilPOPUP::mnuConnectLink_Click()
{
    m_connectLink();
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

void ShowPopupMenuAtCurrent(QAbstractItemView& list, VexilPOPUP& popupForm)
{
    const QModelIndex at = list.currentIndex();
    // Both this corner and visualRect are in viewport coordinates, so one mapToGlobal serves
    // either choice.
    QPoint point = list.viewport()->rect().topLeft();
    if (at.isValid())
        point = list.visualRect(at).bottomLeft();
    ShowPopupMenuAt(list.viewport()->mapToGlobal(point), popupForm);
}

} // namespace corvana
