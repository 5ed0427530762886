#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QMenuBar;

namespace corvana {

class VEXILfrm;

// A form that is never shown: it owns the title list's context menu and its commands.
class VexilPOPUP final : public QWidget
{
    Q_OBJECT
public:
    explicit VexilPOPUP(VEXILfrm& mainWindow);

    QMenuBar* menuBar() const { return m_menuBar; }
    // Submenu 0 of the menu bar: the context menu.
    QMenu* SubMenu(int index) const;

    void mnuRemoveLink_Click();
    void mnuConnectLink_Click();

private:
    VEXILfrm& m_main;
    QMenuBar* m_menuBar;
};

// Pops the popup form's first menu up at the mouse cursor for a right-button press.
void ShowPopupMenu(Qt::MouseButton button, VexilPOPUP& popupForm);
// The same menu at a given screen point (opened from the keyboard).
void ShowPopupMenuAt(QPoint globalPos, VexilPOPUP& popupForm);

} // namespace corvana
