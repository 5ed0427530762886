#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace corvana {

class FolderPane;
class HelpViewer;

// The window's keys, for the widgets it is installed on: on the title list Enter opens the
// entry, Delete removes the selection, the menu key and Shift+F10 show the context menu and
// Escape closes the find field; F6 moves between the folder tree and the list; F1 anywhere,
// an open menu included, opens the help.
class WindowKeys final : public QObject
{
public:
    struct Commands
    {
        std::function<void()> open;
        std::function<void()> remove;
        std::function<void()> contextMenu;
        std::function<bool()> closeFind; // false when the find field was not showing
    };
    WindowKeys(QWidget& list, FolderPane& folders, HelpViewer& help, Commands commands,
               QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool listKey(int key, Qt::KeyboardModifiers modifiers);

    QWidget& m_list;
    FolderPane& m_folders;
    HelpViewer& m_help;
    Commands m_commands;
};

} // namespace corvana
