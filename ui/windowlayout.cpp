/*
 * Works out pixel rectangles for the widgets below a fixed top band, moving the left and top edges
 * inward as each widget takes its share.
 */
#include "ui/windowlayout.h"

#include "widgets/twips.h"

#include <QWidget>
#include <algorithm>

namespace corvana {

void PlaceListArea(QWidget& client, QWidget* tree, QWidget& findBar, QWidget& list)
{
    const double dx = client.logicalDpiX();
    const double dy = client.logicalDpiY();
    const double scaleWidth = PixelsToTwips(client.width(), dx);
    const double scaleHeight = PixelsToTwips(client.height(), dy);
    // Tested before anything moves: at 96 dpi a pixel is 15 twips, so a client 39 pixels high has
    // 585 and fails.
    if (scaleWidth - 20 < 0 || scaleHeight - 600 < 0)
        return;
    int left = TwipsToPixels(20, dx);
    int top = TwipsToPixels(600, dy);
    if (tree) {
        const int width = std::max(0, (client.width() - left) / 3);
        tree->setGeometry(left, top, width, std::max(0, client.height() - top));
        left += width;
    }
    // isVisible is also false while the window itself is hidden.
    if (findBar.isVisible()) {
        findBar.setGeometry(left, top, std::max(0, client.width() - left),
                            findBar.sizeHint().height());
        top += findBar.height();
    }
    list.setGeometry(left, top, std::max(0, client.width() - left),
                     std::max(0, client.height() - top));
}

} // namespace corvana
