#include "widgets/addresslabel.h"

namespace corvana {

AddressLabel::AddressLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus); // the title list keeps the keyboard
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void AddressLabel::setAddress(const QString& folder, const QString& address)
{
    m_full = folder.isEmpty() ? address : folder + QStringLiteral(" \u2014 ") + address;
    setToolTip(m_full);
    fit();
}

QSize AddressLabel::minimumSizeHint() const
{
    // However long the address, the line never widens the window.
    return {0, QLabel::minimumSizeHint().height()};
}

void AddressLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void AddressLabel::fit()
{
    // Only the first line of an address that holds line breaks; the tooltip has it all.
    QString line = m_full;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    setText(fontMetrics().elidedText(line, Qt::ElideMiddle, std::max(0, contentsRect().width())));
}

} // namespace corvana
