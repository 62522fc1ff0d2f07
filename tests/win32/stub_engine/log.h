#pragma once

#include <string>

namespace lumbrel::stub {

// Appends one line to the file named by LUMBREL_STUB_LOG; the test reads it
// after the program ended.
void note(const std::string& line);

} // namespace lumbrel::stub
