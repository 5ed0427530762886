/*
 * Picks a grey for secondary text that stays readable on the list background. SubduedText measures
 * candidates with ContrastRatio, which compares luminances computed from linearised channels, and
 * blends the grey towards the normal text until one passes.
 */
#include "platform/contrast.h"

#include <QPalette>
#include <algorithm>
#include <cmath>

namespace corvana {

namespace {

// Undoes the sRGB transfer curve for a channel from 0 to 1; weighting the channels is only
// meaningful on linear light.
double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) +
           0.0722 * Linear(rgb.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double share)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    auto channel = [share](float x, float y) { return x + (y - x) * share; };
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()),
                            channel(a.blueF(), b.blueF()));
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The lighter colour goes on top, so argument order does not matter. White on black gives 1.05
    // / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor SubduedText(const QPalette& palette)
{
    const QColor background = palette.color(QPalette::Active, QPalette::Base);
    const QColor grey = palette.color(QPalette::Disabled, QPalette::Text);
    QColor strong = palette.color(QPalette::Active, QPalette::Text);
    // A theme whose own text is too faint: black or white, whichever reads better.
    if (ContrastRatio(strong, background) < kReadableContrast)
        strong = Luminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    if (ContrastRatio(grey, background) >= kReadableContrast)
        return grey;
    // The least step towards the normal text that reads; 64 steps are finer than the eye.
    constexpr int kSteps = 64;
    // Step 0 would be the grey that has just failed, and step 64 is strong itself, returned after
    // the loop.
    for (int step = 1; step < kSteps; ++step) {
        const QColor mixed = Mix(grey, strong, static_cast<double>(step) / kSteps);
        if (ContrastRatio(mixed, background) >= kReadableContrast)
            return mixed;
    }
    // This reads too: at the 0.18 switch point black gives 0.23 / 0.05 = 4.6 and white 1.05 / 0.23
    // = about 4.57, both above 4.5.
    return strong;
}

} // namespace corvana
