#pragma once

#include <QString>

class QWidget;

namespace corvana {

inline const QString kTopMostSuccess = QStringLiteral("1-SUCCESS");
inline const QString kTopMostRefused = QStringLiteral("False - Check parameters passed");

// Keeps the window above all others (or not), at its restored position and size.
QString SetTopMost(QWidget& window, bool topMost);

} // namespace corvana
