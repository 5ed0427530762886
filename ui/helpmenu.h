#pragma once

#include <QList>

class QAction;
class QWidget;

namespace corvana {

class HelpViewer;
class MessageBoxes;

// The help topic F1 and Help, Contents open.
inline constexpr int kHelpTopic = 5;

// The Help menu's items, owned by window: Contents (F1) opens the help at the topic that F1
// opens; About Corvana says the version, the licence and where the help is.
QList<QAction*> HelpActions(QWidget& window, HelpViewer& help, MessageBoxes& messages);

} // namespace corvana
