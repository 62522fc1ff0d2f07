#pragma once

#include <QList>
#include <QRect>
#include <QString>

// Xlib's macros (Bool, Status, ...) clash with Qt's headers: keep them out.
struct _XDisplay;
using XWindowId = unsigned long;

// The tests' own connection to the X server: sees every top-level window
// being mapped, reads a window's title, owner and place, and asks a window to
// close the way a window manager does.
class XDisplay
{
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // Reads the events that arrived; returns the top-level windows mapped
    // since the last call.
    QList<XWindowId> takeMappedWindows();

    // _NET_WM_PID of window, 0 when it has none or is gone.
    qint64 processOf(XWindowId window);
    QString titleOf(XWindowId window);
    // Content area in physical pixels, relative to the screen.
    QRect geometryOf(XWindowId window);
    bool isViewable(XWindowId window);
    // Whether window has the keyboard.
    bool hasInputFocus(XWindowId window);

    // Sends WM_DELETE_WINDOW, as a window manager's close button does.
    void requestClose(XWindowId window);

private:
    _XDisplay* m_display = nullptr;
};
