/*
 * Keeps top-level windows, frame included, within the free area of their screen. FitInside is pure
 * arithmetic on rectangles; PlaceWindow and SizeWindow feed it the frame and area of a real window
 * and apply the result.
 */
#include "widgets/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace corvana {

// For an area of 1000 x 700 at (0, 0) and margins of 4, 30, 4, 4, a 400 x 300 window at (900, 100)
// has an outer width of 408, so x becomes 1000 - 408 = 592 while y and the size stay.
Placement FitInside(const Placement& designed, const QMargins& frame, const QRect& available)
{
    const QRect outer(designed.pos, designed.size.grownBy(frame));
    if (available.isEmpty() || available.contains(outer))
        return designed;
    // Never below 1 x 1, even where the frame alone fills the area.
    const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    const QSize size = designed.size.boundedTo(room);
    const QSize outerSize = size.grownBy(frame);
    // QRect::right() is left + width - 1, hence the + 1. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp requires.
    const int x = std::clamp(designed.pos.x(), available.left(),
                             std::max(available.left(), available.right() + 1 - outerSize.width()));
    const int y =
        std::clamp(designed.pos.y(), available.top(),
                   std::max(available.top(), available.bottom() + 1 - outerSize.height()));
    return {{x, y}, size};
}

namespace {

QRect AvailableArea(const QWidget& window)
{
    // Without any screen the result is an empty rectangle, which both callers take as no limit.
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

QMargins FrameMargins(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    if (window.isVisible() && frame != inner)
        return {inner.left() - frame.left(), inner.top() - frame.top(),
                frame.right() - inner.right(), frame.bottom() - inner.bottom()};
    const int border = window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return {border, title + border, border, border};
}

void PlaceWindow(QWidget& window, const Placement& designed)
{
    const Placement placed = FitInside(designed, FrameMargins(window), AvailableArea(window));
    window.move(placed.pos);
    window.resize(placed.size);
}

void SizeWindow(QWidget& window, const QSize& designed)
{
    const QRect available = AvailableArea(window);
    const QMargins frame = FrameMargins(window);
    if (available.isEmpty() ||
        designed.grownBy(frame).boundedTo(available.size()) == designed.grownBy(frame)) {
        window.resize(designed); // the window manager chooses the place, as always
        return;
    }
    const QSize outer = designed.grownBy(frame);
    // May lie outside the area: an outer width of 1200 on a screen 1000 wide gives 499 - 600 =
    // -101, which FitInside brings back to 0 as it shrinks the window.
    const QPoint centred = available.center() - QPoint(outer.width() / 2, outer.height() / 2);
    PlaceWindow(window, {centred, designed});
}

} // namespace corvana
