#pragma once

#include <QRect>

class QWidget;

namespace corvana {

struct WindowPlacement
{
    QRect rcNormalPosition; // the restored position and size
};

WindowPlacement GetWindowPlacement(const QWidget& window);

enum class InsertAfter { TopMost, NoTopMost };

// Puts the window into or out of the always-on-top layer and gives its restored state the
// rectangle, without activating it and without hiding it. False when the window has no
// native window yet.
bool SetWindowPos(QWidget& window, InsertAfter insertAfter, const QRect& rect);

} // namespace corvana
