#include "widgets/progressbar.h"

#include <cmath>

namespace corvana {
ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    showValue();
}

void ProgressBar::resizeEvent(QResizeEvent* event)
{
    QProgressBar::resizeEvent(event);
    showValue();
}

void ProgressBar::SetRange(float min, float max)
{
    m_min = min;
    m_max = max;
    m_value = std::clamp(m_value, m_min, m_max);
    showValue();
}

bool ProgressBar::SetValue(float value)
{
    if (!(value >= m_min && value <= m_max))
        return false;
    m_value = value;
    showValue();
    return true;
}

void ProgressBar::showValue()
{
    // One step per pixel: the shown value changes exactly when the drawing would.
    const int pixels = std::max(1, width());
    if (maximum() != pixels)
        setRange(0, pixels);
    const float span = m_max - m_min;
    const int shown = span > 0 ? static_cast<int>((m_value - m_min) / span * pixels) : 0;
    if (shown == value())
        return;
    // QProgressBar would repaint itself at once for each pixel; the bar is painted with the
    // next frame instead, or sooner by whoever shows progress while the user waits.
    setUpdatesEnabled(false);
    setValue(shown);
    setUpdatesEnabled(true);
}

} // namespace corvana
