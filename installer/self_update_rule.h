#pragma once

#include <QString>

namespace lumbrel::installer {

// Laid into the program folder by the system package (see packaging/): the
// package manager updates that copy, never the program itself.
inline constexpr char packageMarkerName[] = "installed_by_package";

// Whether the program in `programFolder` may replace its own files: not when
// a system package owns them (the marker, or a folder under /usr other than
// /usr/local), nor when a file cannot be made in the folder or its "data".
bool selfUpdateAllowedIn(const QString& programFolder);

} // namespace lumbrel::installer
