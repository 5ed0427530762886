#include "platform/progressbar.h"

#include <cmath>

namespace corvana {
namespace {
constexpr int kSteps = 1000; // what the bar can show: tenths of a percent
}

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, kSteps);
    setTextVisible(false);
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
    const float span = m_max - m_min;
    const int steps = span > 0 ? static_cast<int>(std::lround((m_value - m_min) / span * kSteps)) : 0;
    setValue(steps); // QProgressBar skips a value it already shows
}

} // namespace corvana
