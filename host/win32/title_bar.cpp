/*
 * Reads the current user's AppsUseLightTheme value and asks DWM for a dark frame when it is 0 and
 * a light one otherwise; when the value cannot be read, the frame is left alone.
 */
#include "title_bar.h"

#include <dwmapi.h>

namespace lumbrel::host {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD useImmersiveDarkMode = 20;

} // namespace

void applyTitleBarTheme(HWND window)
{
    DWORD appsUseLightTheme = 1;
    DWORD size = sizeof(appsUseLightTheme);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &appsUseLightTheme, &size)
        != ERROR_SUCCESS) {
        return;
    }
    const BOOL dark = appsUseLightTheme == 0;
    DwmSetWindowAttribute(window, useImmersiveDarkMode, &dark, sizeof(dark));
}

} // namespace lumbrel::host
