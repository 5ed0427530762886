#pragma once

#include <QList>

class QAction;
class QWidget;

namespace corvana {

class HelpViewer;
class MessageBoxes;

// The Help menu's items, owned by window: Contents (F1) opens the help at the topic that F1
// opens; About Corvana says the version, the licence and where the help is.
QList<QAction*> HelpActions(QWidget& window, HelpViewer& help, MessageBoxes& messages);

} // namespace corvana
