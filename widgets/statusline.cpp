/*
 * Shows whichever of several wordings fits the label's current width. setForms stores them and
 * every resize picks again, while the size hints tell the layout the widest and narrowest width
 * that makes sense.
 */
#include "widgets/statusline.h"

#include <QResizeEvent>
#include <algorithm>

namespace corvana {

StatusLine::StatusLine(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void StatusLine::setForms(const QStringList& forms, const QString& explanation)
{
    m_forms = forms;
    setToolTip(explanation.isEmpty() ? forms.value(0) : explanation);
    updateGeometry(); // the layout learns the new widths
    pick();
}

// The width the label needs for a text, with its margins on both sides. indent() is negative when
// unset and then counts as 0.
int StatusLine::widthOf(const QString& text) const
{
    const QMargins m = contentsMargins();
    return fontMetrics().horizontalAdvance(text) + 2 * margin() + m.left() + m.right() +
           2 * std::max(0, indent());
}

QSize StatusLine::sizeHint() const
{
    int widest = 0;
    for (const QString& form : m_forms)
        widest = std::max(widest, widthOf(form));
    return {widest, QLabel::sizeHint().height()};
}

QSize StatusLine::minimumSizeHint() const
{
    int narrowest = m_forms.isEmpty() ? 0 : widthOf(m_forms.front());
    for (const QString& form : m_forms)
        narrowest = std::min(narrowest, widthOf(form));
    return {narrowest, QLabel::minimumSizeHint().height()};
}

void StatusLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    pick();
}

void StatusLine::pick()
{
    // If nothing fits, the last form is used, which is the shortest when the forms are ordered as
    // setForms expects.
    QString shown = m_forms.isEmpty() ? QString() : m_forms.back();
    for (const QString& form : m_forms) {
        if (widthOf(form) <= width()) {
            shown = form;
            break;
        }
    }
    // Setting a text can make the layout run again, so an unchanged one is left alone.
    if (shown != text())
        setText(shown);
}

} // namespace corvana
