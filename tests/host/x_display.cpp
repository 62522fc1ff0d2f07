/*
 * Holds one Xlib connection for the tests. The constructor opens the default display and
 * subscribes to the root window's substructure events, so takeMappedWindows can later drain the
 * queue and keep only top-level maps. The other methods query one window's property or attributes
 * directly, and requestClose sends a client message. X errors are swallowed by a handler installed
 * for the whole process, so a question about a window that has gone yields the empty or zero
 * result instead of ending the test.
 */
#include "x_display.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

// A window may vanish between an event and a question about it; Xlib's
// default handler would end the test process for that.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

XDisplay::XDisplay()
{
    // Set before XOpenDisplay so errors from the very first requests are covered as well.
    XSetErrorHandler(ignoreErrors);
    m_display = XOpenDisplay(nullptr);
    if (m_display) {
        // SubstructureNotifyMask on the root delivers MapNotify for the root's children, that is
        // the top-level windows; without it takeMappedWindows would see none.
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        // Makes sure the server has applied the selection before the constructor returns, so every
        // window mapped after construction is reported.
        XSync(m_display, False);
    }
}

XDisplay::~XDisplay()
{
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

QList<XWindowId> XDisplay::takeMappedWindows()
{
    QList<XWindowId> mapped;
    // Waits until the server has handled all requests sent so far, so the events they caused are
    // queued before XPending counts them.
    XSync(m_display, False);
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // Every other queued event is read and dropped here, so a later call never sees it again.
        if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(m_display)) {
            mapped.append(event.xmap.window);
        }
    }
    return mapped;
}

qint64 XDisplay::processOf(XWindowId window)
{
    const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    qint64 pid = 0;
    // A length of one 32-bit unit is enough for a single pid.
    if (XGetWindowProperty(m_display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &remaining, &data) == Success
        && data) {
        if (type == XA_CARDINAL && format == 32 && count == 1) {
            // Xlib hands back 32-bit format data as an array of long, so it is read as unsigned
            // long even where long is 64 bits.
            pid = static_cast<qint64>(*reinterpret_cast<unsigned long*>(data));
        }
        XFree(data);
    }
    return pid;
}

bool XDisplay::hasInputFocus(XWindowId window)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    // Compares the exact id, so focus held by a child window of window counts as no.
    return focus == window;
}

QString XDisplay::titleOf(XWindowId window)
{
    const Atom nameAtom = XInternAtom(m_display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    QString title;
    // Asks for up to 1024 32-bit units, so a title longer than 4096 bytes comes back cut; with
    // 8-bit data, count is the number of bytes.
    if (XGetWindowProperty(m_display, window, nameAtom, 0, 1024, False, utf8, &type, &format, &count, &remaining,
                           &data) == Success
        && data) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(count));
        XFree(data);
    }
    return title;
}

QRect XDisplay::geometryOf(XWindowId window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, window, &attributes)) {
        return {};
    }
    int x = 0;
    int y = 0;
    Window child = None;
    // The attributes' x and y are relative to the parent, which may be a window manager's frame,
    // so the origin is translated into root coordinates; for example, a 640 x 480 window whose
    // corner sits at (100, 50) on the screen gives QRect(100, 50, 640, 480).
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

bool XDisplay::isViewable(XWindowId window)
{
    XWindowAttributes attributes{};
    // IsViewable needs the window and all its ancestors mapped; a mapped window under an unmapped
    // ancestor reads IsUnviewable.
    return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
}

void XDisplay::requestClose(XWindowId window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask and no propagation, X delivers the event to the client that created
    // the window.
    XSendEvent(m_display, window, False, NoEventMask, &event);
    // Only flushes: nothing is awaited, so there is no need to block until the server has handled
    // it.
    XFlush(m_display);
}
