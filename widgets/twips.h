#pragma once

#include <QRect>
#include <QWidget>
#include <cmath>

namespace corvana {

// Layout is designed in twips, 1440 to the inch, converted with the screen's logical
// resolution.
inline constexpr double kTwipsPerInch = 1440.0;

inline int TwipsToPixels(double twips, double dpi)
{
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

inline double PixelsToTwips(int pixels, double dpi)
{
    return pixels * kTwipsPerInch / dpi;
}

inline QRect TwipsRect(const QWidget* w, double left, double top, double width, double height)
{
    const double dx = w->logicalDpiX();
    const double dy = w->logicalDpiY();
    return {TwipsToPixels(left, dx), TwipsToPixels(top, dy), TwipsToPixels(width, dx),
            TwipsToPixels(height, dy)};
}

} // namespace corvana
