#pragma once

#include <windows.h>

#include <string>

namespace lumbrel::host {

// A top-level window of the host. The window procedure finds the object
// through the window's user data and lets it answer the window's messages.
class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window hidden, with origin and size in logical pixels
    // scaled to the monitor nearest the origin. False when the window or
    // what onCreate starts in it could not be made.
    bool create(const std::wstring& title, Point origin, Size size);
    void destroy();

    // Closing this window ends the message loop.
    void setQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }

    HWND handle() const { return m_window; }

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool onCreate() { return true; }
    virtual void onDestroy() {}

    // Makes content fill the client area and take the keyboard focus.
    void setContent(HWND content);
    RECT clientArea() const;

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void registerClass();

    HWND m_window = nullptr;
    HWND m_content = nullptr;
    bool m_quitOnClose = false;

    static int s_liveWindows;
    static bool s_classRegistered;
};

} // namespace lumbrel::host
