#include "widgets/findbar.h"

#include <QKeyEvent>

namespace corvana {

FindBar::FindBar(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("FindBar"));
    setPlaceholderText(QStringLiteral("Find in titles and URLs"));
    setClearButtonEnabled(true);
    hide();
}

bool FindBar::event(QEvent* event)
{
    // Esc here closes the field, before the window's Esc (which cancels a check) can take it.
    if (event->type() == QEvent::ShortcutOverride && isVisible() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down) {
        emit downPressed();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested(); // which clears the field, once it has noted the entry the user is on
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace corvana
