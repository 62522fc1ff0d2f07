/*
 * Base of a top-level window that routes Win32 messages to a C++ object. create registers the
 * shared window class once, makes the window with its origin and size scaled by the DPI of the
 * monitor at the origin, and then calls onCreate. windowProcedure stores the object in the
 * window's user data at WM_NCCREATE and forwards later messages to handleMessage. WM_DESTROY
 * clears the handles and the user data before onDestroy, so later messages such as WM_NCDESTROY go
 * straight to DefWindowProcW. The class stays registered while any Win32Window object exists.
 */
#include "win32_window.h"

#include "lumbrel_engine.h"
#include "resources/resource_ids.h"
#include "title_bar.h"

namespace lumbrel::host {

namespace {

constexpr wchar_t windowClassName[] = L"LumbrelDesktopWindow";

// Windows 10 1607 scales the frame of per-monitor windows only when asked;
// older systems do not have the call.
void enableFrameScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32) {
        return;
    }
    using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
    if (auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
            reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")))) {
        enable(window);
    }
    FreeLibrary(user32);
}

// Truncates toward zero: 1280 at scale 1.5 gives 1920, and 10 at 1.25 gives 12.
int scaled(int logical, double scale)
{
    return static_cast<int>(logical * scale);
}

} // namespace

// Counts objects rather than open windows; the class is unregistered only when the last object is
// destroyed.
int Win32Window::s_liveWindows = 0;
bool Win32Window::s_classRegistered = false;

Win32Window::Win32Window()
{
    ++s_liveWindows;
}

Win32Window::~Win32Window()
{
    destroy();
    if (--s_liveWindows == 0 && s_classRegistered) {
        UnregisterClassW(windowClassName, GetModuleHandleW(nullptr));
        s_classRegistered = false;
    }
}

void Win32Window::registerClass()
{
    if (s_classRegistered) {
        return;
    }
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(LUMBREL_ICON));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = windowClassName;
    RegisterClassW(&windowClass);
    s_classRegistered = true;
}

bool Win32Window::create(const std::wstring& title, Point origin, Size size)
{
    // A second create first destroys the window this object already has.
    destroy();
    registerClass();

    // 96 DPI is scale 1.0, so a monitor at 144 DPI gives 1.5 and the 1280 by 720 size becomes 1920
    // by 1080.
    const double scale = LumbrelGetDpiForMonitorAt(origin.x, origin.y) / 96.0;
    HWND window = CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
                                  scaled(origin.y, scale), scaled(size.width, scale), scaled(size.height, scale),
                                  nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) {
        return false;
    }
    applyTitleBarTheme(window);
    return onCreate();
}

void Win32Window::destroy()
{
    if (m_window) {
        DestroyWindow(m_window);
    }
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // WM_NCCREATE carries the this passed as CreateWindowExW's last argument; messages before it
    // find no user data and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableFrameScaling(window);
        // Set here so that m_window is valid in messages sent while CreateWindowExW is still
        // running.
        self->m_window = window;
    } else if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->handleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // With m_window cleared, a later destroy, as from a destructor, does nothing.
        m_window = nullptr;
        m_content = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        onDestroy();
        if (m_quitOnClose) {
            PostQuitMessage(0);
        }
        return 0;
    case WM_DPICHANGED: {
        // lparam holds the rectangle Windows suggests for the new DPI; adopting it resizes the
        // window, and WM_SIZE then refits the content.
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        // Keeps the content filling the whole client area after every resize.
        if (m_content) {
            const RECT area = clientArea();
            MoveWindow(m_content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (m_content) {
            SetFocus(m_content);
        }
        return 0;
    // Reapplied on this message, so the frame follows a theme change made while the window is
    // open.
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void Win32Window::setContent(HWND content)
{
    m_content = content;
    SetParent(content, m_window);
    const RECT area = clientArea();
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(content);
}

RECT Win32Window::clientArea() const
{
    RECT area{};
    // The client rectangle always starts at 0,0, so right and bottom are the width and height.
    GetClientRect(m_window, &area);
    return area;
}

} // namespace lumbrel::host
