#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace corvana {

// Where a top-level window goes: pos is its frame's top-left corner (as QWidget::move takes
// it), size its client area (as QWidget::resize takes it).
struct Placement
{
    QPoint pos;
    QSize size;
    bool operator==(const Placement&) const = default;
};

// The designed placement when the window, frame included, lies inside the available area;
// otherwise moved, and shrunk only where it must be, until it does.
Placement FitInside(const Placement& designed, const QMargins& frame, const QRect& available);

// The frame the window manager draws around a top-level window: known once the window is on
// screen, else the style's idea of a title bar and border.
QMargins FrameMargins(const QWidget& window);

// Places a window at its designed position and size, kept inside its screen's available
// area (a large scale factor can make the design bigger than the screen).
void PlaceWindow(QWidget& window, const Placement& designed);
// Sizes a window that the window manager places, shrunk and centred when it would not fit.
void SizeWindow(QWidget& window, const QSize& designed);

} // namespace corvana
