/*
 * Restacks a window at its restored rectangle, not its present one, and reports the outcome as one
 * of two fixed texts.
 */
#include "ui/topmost.h"

#include "widgets/windowstack.h"

namespace corvana {

QString SetTopMost(QWidget& window, bool topMost)
{
    const WindowPlacement placement = GetWindowPlacement(window);
    const bool ok = SetWindowPos(window, topMost ? InsertAfter::TopMost : InsertAfter::NoTopMost,
                                 placement.rcNormalPosition);
    return ok ? kTopMostSuccess : kTopMostRefused;
}

} // namespace corvana
