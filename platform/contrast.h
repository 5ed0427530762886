#pragma once

#include <QColor>

class QPalette;

namespace corvana {

// The contrast ratio of two colours as the accessibility guidelines define it: from 1 (the
// same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

inline constexpr double kReadableContrast = 4.5;

// The palette's greyed text, darkened (or on a dark background lightened) towards its
// normal text just enough to reach a readable contrast against the list background.
QColor SubduedText(const QPalette& palette);

} // namespace corvana
