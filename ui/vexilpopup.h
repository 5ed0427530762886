#pragma once

#include <QWidget>
#include <functional>

class QAbstractItemView;
class QAction;
class QMenu;
class QMenuBar;

namespace corvana {

// A form that is never shown: it owns the title list's context menu; its two items run what
// the window gives them.
class VexilPOPUP final : public QWidget
{
    Q_OBJECT
public:
    VexilPOPUP(QWidget& mainWindow, std::function<void()> removeLink,
               std::function<void()> connectLink);

    QMenuBar* menuBar() const { return m_menuBar; }
    // Submenu 0 of the menu bar: the context menu.
    QMenu* SubMenu(int index) const;

    void mnuRemoveLink_Click();
    void mnuConnectLink_Click();

private:
    std::function<void()> m_removeLink;
    std::function<void()> m_connectLink;
    QMenuBar* m_menuBar;
};

// Pops the popup form's first menu up at the mouse cursor for a right-button press.
void ShowPopupMenu(Qt::MouseButton button, VexilPOPUP& popupForm);
// The same menu at a given screen point (opened from the keyboard).
void ShowPopupMenuAt(QPoint globalPos, VexilPOPUP& popupForm);
// The same menu under the current entry of list, or at its top without one.
void ShowPopupMenuAtCurrent(QAbstractItemView& list, VexilPOPUP& popupForm);

} // namespace corvana
