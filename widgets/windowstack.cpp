/*
 * Reads a window's restored rectangle and moves a window into or out of the always-on-top layer
 * while it stays visible. On X11 the change is requested from the window manager by a message;
 * elsewhere, or if that message cannot be sent, the flags of the native window are set.
 */
#include "widgets/windowstack.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#ifdef CORVANA_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace corvana {

// For a maximized or full-screen window this is the geometry it returns to, without the frame.
WindowPlacement GetWindowPlacement(const QWidget& window)
{
    return {window.normalGeometry()};
}

namespace {

#ifdef CORVANA_HAVE_XCB
// Waits for the X server's answer. A failed request gives no reply and so XCB_ATOM_NONE; the reply
// is allocated by xcb and must be freed here.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Asks the window manager to add or remove the "above" state of a mapped window. Changing
// Qt's window flags instead would hide and show the window again on X11.
bool SendAboveState(QWidget& window, bool above)
{
    // Null when the application does not run on X11. False makes the caller fall back to the
    // window flags.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window.isVisible())
        return false;
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t state = InternAtom(c, "_NET_WM_STATE");
    const xcb_atom_t aboveAtom = InternAtom(c, "_NET_WM_STATE_ABOVE");
    if (state == XCB_ATOM_NONE || aboveAtom == XCB_ATOM_NONE)
        return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window.winId());
    event.type = state;
    event.data.data32[0] = above ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
    event.data.data32[1] = aboveAtom;
    event.data.data32[3] = 1; // from a normal application
    // Window managers listen for such requests on the root window, which is why the event goes
    // there and names the real window inside.
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // Without the flush the request could wait in the output buffer. True means it was sent, not
    // that the window manager obeyed.
    xcb_flush(c);
    return true;
}
#endif

} // namespace

bool SetWindowPos(QWidget& window, InsertAfter insertAfter, const QRect& rect)
{
    QWindow* handle = window.windowHandle();
    if (!handle)
        return false;
    const bool top = insertAfter == InsertAfter::TopMost;
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, top);
    // QWidget::setWindowFlags would hide the window, so only the widget's record is changed here.
    window.overrideWindowFlags(flags); // record it without recreating the window
    bool sent = false;
#ifdef CORVANA_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        sent = SendAboveState(window, top);
#endif
    // Goes to the QWindow directly, past the widget, for the same reason.
    if (!sent)
        handle->setFlags(flags);
    // A maximized, minimized or full-screen window is left as it is, and an invalid or unchanged
    // rectangle is skipped; the result is true all the same.
    if (window.windowState() == Qt::WindowNoState && rect.isValid() && window.geometry() != rect)
        window.setGeometry(rect);
    return true;
}

} // namespace corvana
