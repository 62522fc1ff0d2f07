#pragma once

namespace lumbrel::stub {

// Wine's DWM keeps no window attributes, so the program's own calls of
// DwmSetWindowAttribute are noted on their way (its import entry is
// redirected) as "window-attribute <attribute> <value>".
void noteWindowAttributes();

} // namespace lumbrel::stub
