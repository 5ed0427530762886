#pragma once

#include <QEvent>
#include <QObject>

namespace corvana::test {

// Counts the paints of the widgets it is installed on.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

} // namespace corvana::test
