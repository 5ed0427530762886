#include "ui/windowprogress.h"

#include "widgets/progressbar.h"

#include <QLabel>

namespace corvana {

WindowProgress::WindowProgress(QWidget& client, ProgressBar& bar, QLabel& label)
    : m_client(client), m_bar(bar), m_label(label), m_labelWidth(label.width())
{
}

void WindowProgress::begin()
{
    m_bar.SetRange(0, 100);
    m_bar.SetValue(0);
}

bool WindowProgress::setValue(float value)
{
    return m_bar.SetValue(value);
}

void WindowProgress::setLabel(const QString& text)
{
    m_label.setText(text);
    m_labelChanged = true;
    // Measuring a text costs more than a scan's work between two percents: one no longer
    // than the text last fitted is fitted when it is painted. A label measures its text once,
    // so fitting it again then costs nothing.
    if (text.size() > m_fittedLength)
        fitLabel();
}

void WindowProgress::fitLabel()
{
    m_label.resize(std::max(m_labelWidth, m_label.sizeHint().width()), m_label.height());
    m_fittedLength = m_label.text().size();
}

void WindowProgress::refresh()
{
    const int bar = m_bar.value();
    if (bar == m_paintedBar && !m_labelChanged)
        return;
    if (m_sincePaint.isValid() && m_sincePaint.elapsed() < kFrameMs)
        return; // the screen would not show it anyway
    m_sincePaint.start();
    if (m_labelChanged)
        fitLabel();
    // One paint for both: the label's row and the bar's row below it.
    m_client.repaint(m_bar.geometry().united(m_label.geometry()));
    m_paintedBar = bar;
    m_labelChanged = false;
}

void WindowProgress::end()
{
    m_label.setText(QString());
    m_bar.SetValue(0);
}

} // namespace corvana
