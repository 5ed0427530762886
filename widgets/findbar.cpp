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
