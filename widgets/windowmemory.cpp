/*
 * Carries the main window's placement from one run to the next in a small INI file.
 * WindowMemoryKeeper reads it on construction, applies it if a screen still shows the title bar,
 * and then watches the window's events: moves and resizes update m_normal, and closing writes it
 * out. The keeper is a child of the window and must be created before the window is shown.
 */
#include "widgets/windowmemory.h"

#include "platform/savefile.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace corvana {

namespace {

// Far more than four numbers and a flag need; a bigger file is not ours.
constexpr qint64 kMaxFileSize = 64 * 1024;
// Beyond any screen arrangement; a larger value is a damaged file.
constexpr int kMaxCoordinate = 100000;

// Reads a whole number within low and high, both included. A missing key reads as an empty text,
// which fails to convert just as "12px" does.
std::optional<int> Number(const QSettings& settings, const QString& key, int low, int high)
{
    bool ok = false;
    const int value = settings.value(key).toString().trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<WindowMemory> ReadWindowMemory(const QString& file)
{
    // Checked before QSettings opens the file, so that an oversized one is never parsed.
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > kMaxFileSize)
        return std::nullopt;
    const QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return std::nullopt;
    const auto x = Number(settings, QStringLiteral("Window/X"), -kMaxCoordinate, kMaxCoordinate);
    const auto y = Number(settings, QStringLiteral("Window/Y"), -kMaxCoordinate, kMaxCoordinate);
    const auto w = Number(settings, QStringLiteral("Window/Width"), 1, kMaxCoordinate);
    const auto h = Number(settings, QStringLiteral("Window/Height"), 1, kMaxCoordinate);
    if (!x || !y || !w || !h)
        return std::nullopt;
    // Unlike the four numbers, a missing or odd flag does not reject the file; anything but "true"
    // means not maximized.
    const QString maximized = settings.value(QStringLiteral("Window/Maximized")).toString();
    return WindowMemory{{{*x, *y}, {*w, *h}}, maximized == QStringLiteral("true")};
}

bool WriteWindowMemory(const QString& file, const WindowMemory& memory)
{
    if (!MakePrivateFolder(QFileInfo(file).absolutePath()))
        return false;
    // The INI form that QSettings reads back, written for the user alone.
    const QByteArray text =
        QStringLiteral("[Window]\nHeight=%1\nMaximized=%2\nWidth=%3\nX=%4\nY=%5\n")
            .arg(memory.normal.size.height())
            .arg(memory.maximized ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(memory.normal.size.width())
            .arg(memory.normal.pos.x())
            .arg(memory.normal.pos.y())
            .toUtf8();
    return WritePrivateFile(file, text).ok;
}

// Returns the first screen in the list that shows at least 64 x 8 pixels of the title bar, or its
// full width if it is narrower than 64. A window starting at x = 1900 on a screen 1920 wide shows
// only 20 pixels and does not count.
std::optional<QRect> ScreenShowing(const Placement& placement, const QMargins& frame,
                                   const QList<QRect>& screens)
{
    const QRect outer(placement.pos, placement.size.grownBy(frame));
    // The title bar, or the top of the window when the frame is not known.
    const QRect grip(outer.topLeft(), QSize(outer.width(), std::max(frame.top(), 16)));
    const int enoughWidth = std::min(grip.width(), 64);
    for (const QRect& screen : screens) {
        const QRect seen = grip.intersected(screen);
        if (seen.width() >= enoughWidth && seen.height() >= std::min(grip.height(), 8))
            return screen;
    }
    return std::nullopt;
}

WindowMemoryKeeper::WindowMemoryKeeper(QWidget& window, QString file)
    : QObject(&window), m_window(window), m_file(std::move(file))
{
    // The designed placement is the starting value, so closing a window that was never moved still
    // writes a usable one.
    m_normal = {window.pos(), window.size()};
    if (const std::optional<WindowMemory> memory = ReadWindowMemory(m_file)) {
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        // The window is not on screen yet, so these margins are the style's estimate.
        const QMargins frame = FrameMargins(window);
        if (const std::optional<QRect> screen = ScreenShowing(memory->normal, frame, screens)) {
            // Shrunk, never moved off, when the screen has become smaller than the window.
            const Placement placed = FitInside(memory->normal, frame, *screen);
            window.move(placed.pos);
            window.resize(placed.size);
            // Recorded by hand, since the event filter is not installed yet and ignores hidden
            // windows anyway.
            m_normal = placed;
            if (memory->maximized)
                window.setWindowState(window.windowState() | Qt::WindowMaximized);
        }
    }
    // From here on the window's events pass through eventFilter first.
    window.installEventFilter(this);
}

// Only observes: the base class returns false, so the window still handles each event itself.
bool WindowMemoryKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // Only the normal state's placement is worth coming back to.
            if (m_window.isVisible() &&
                !(m_window.windowState() &
                  (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
                m_normal = {m_window.pos(), m_window.size()};
            break;
        // This runs before the window's own close handling, so the file is written even if the
        // window then refuses to close. m_normal holds the size to restore to, not the maximized
        // one, and a failed write does not hinder closing.
        case QEvent::Close:
            WriteWindowMemory(m_file, {m_normal, m_window.isMaximized()});
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corvana
