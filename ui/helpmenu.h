#pragma once

class QMainWindow;
class QMenu;

namespace corvana {

class HelpViewer;
class MessageBoxes;

// The Help menu at the end of the window's menu bar: Contents (F1) opens the help at the
// topic that F1 opens; About Corvana says the version, the licence and where the help is.
QMenu* AddHelpMenu(QMainWindow& window, HelpViewer& help, MessageBoxes& messages);

} // namespace corvana
