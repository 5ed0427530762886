#pragma once

#include "widgets/screenfit.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <optional>

class QWidget;

namespace corvana {

// Where the user left the main window: its normal placement and whether it was maximized.
struct WindowMemory
{
    Placement normal;
    bool maximized = false;
    bool operator==(const WindowMemory&) const = default;
};

// The window's last placement from its own file; nothing when the file is missing, too big,
// or holds anything but a sensible placement.
std::optional<WindowMemory> ReadWindowMemory(const QString& file);
// Replaces the file whole, or leaves it as it was; false when it could not be written.
bool WriteWindowMemory(const QString& file, const WindowMemory& memory);

// The screen (its available area) that shows enough of the window's title bar to take hold
// of it; nothing when none does (a screen that was unplugged, a resolution that shrank).
std::optional<QRect> ScreenShowing(const Placement& placement, const QMargins& frame,
                                   const QList<QRect>& screens);

// Restores window from file, where a screen shows it, before it is first shown, and writes
// its placement there when it closes. The first start keeps the designed placement.
class WindowMemoryKeeper final : public QObject
{
public:
    WindowMemoryKeeper(QWidget& window, QString file);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    QString m_file;
    Placement m_normal;
};

} // namespace corvana
