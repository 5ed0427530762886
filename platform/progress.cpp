/*
 * Rounds percentages for the label, while the bar receives the unrounded share.
 */
#include "platform/progress.h"

#include <cmath>

namespace corvana {

long long RoundHalfEven(double value)
{
    const double down = std::floor(value);
    const double frac = value - down;
    auto whole = static_cast<long long>(down);
    // 2.5 stays 2 and 3.5 becomes 4; -0.5 starts from -1, which is odd, and becomes 0.
    if (frac > 0.5 || (frac == 0.5 && whole % 2 != 0))
        ++whole;
    return whole;
}

void PercentProgress::show(double share)
{
    if (!std::isfinite(share))
        return; // an empty text has no share: both updates are skipped
    m_display.setValue(static_cast<float>(share));
    const long long n = RoundHalfEven(share);
    // m_any forces the first label even when n is 0, the initial m_shown.
    if (!m_any || n != m_shown) {
        m_display.setLabel(m_prefix + QString::number(n) + QStringLiteral(" %"));
        m_shown = n;
        m_any = true;
    }
}

} // namespace corvana
