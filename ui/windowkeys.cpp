/*
 * Catches key presses before the watched widgets get them and turns them into focus moves, window
 * commands or a help topic. The tests run in a fixed order: F6, the list's own keys, then F1. A
 * true result consumes the key; the rest goes on to the base filter.
 */
#include "ui/windowkeys.h"

#include "services/services.h"
#include "ui/folderpane.h"
#include "ui/helpmenu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidget>

namespace corvana {

WindowKeys::WindowKeys(QWidget& list, FolderPane& folders, HelpViewer& help, Commands commands,
                       QObject* parent)
    : QObject(parent), m_list(list), m_folders(folders), m_help(help),
      m_commands(std::move(commands))
{
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    QWidget* tree = &m_folders.tree();
    if (key->key() == Qt::Key_F6 && m_folders.isOn() && (watched == &m_list || watched == tree)) {
        (watched == &m_list ? tree : &m_list)->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (watched == &m_list && listKey(key->key(), key->modifiers()))
        return true;
    if (key->key() == Qt::Key_F1) {
        if (qobject_cast<QMenu*>(watched)) {
            // An open menu grabs the keyboard and mouse, so the whole chain of submenus is closed,
            // topmost first, before the help opens.
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        }
        m_help.ShowTopic(kHelpTopic);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool WindowKeys::listKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_commands.open();
        return true;
    case Qt::Key_Delete:
        m_commands.remove();
        return true;
    case Qt::Key_Menu:
        m_commands.contextMenu();
        return true;
    case Qt::Key_Escape:
        // Escape is used up only if closeFind reports that it closed something; otherwise it
        // travels on.
        return modifiers == Qt::NoModifier && m_commands.closeFind();
    case Qt::Key_F10:
        // The comparison is exact: plain F10 and Ctrl+Shift+F10 both pass through.
        if (modifiers != Qt::ShiftModifier)
            return false;
        m_commands.contextMenu();
        return true;
    default:
        return false;
    }
}

} // namespace corvana
