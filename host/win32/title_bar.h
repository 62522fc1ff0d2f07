#pragma once

#include <windows.h>

namespace lumbrel::host {

// Dark frame exactly when the system's apps use the dark theme; a missing
// setting leaves the frame as the system draws it.
void applyTitleBarTheme(HWND window);

} // namespace lumbrel::host
