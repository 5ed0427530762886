#pragma once

class QWidget;

namespace corvana {

// Places what sits under the status band of client: the folder tree, when given, on the left
// third; the find field above the list while it shows; the list in the rest. A client too small
// for that (minimized, say) leaves everything where it is until the next resize.
void PlaceListArea(QWidget& client, QWidget* tree, QWidget& findBar, QWidget& list);

} // namespace corvana
