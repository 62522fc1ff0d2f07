/*
 * Each call opens the file in binary append mode, adds the line with a bare newline and closes it
 * again.
 */
#include "log.h"

#include <windows.h>

#include <cstdio>

namespace lumbrel::stub {

void note(const std::string& line)
{
    wchar_t path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"LUMBREL_STUB_LOG", path, MAX_PATH)) {
        return;
    }
    if (FILE* file = _wfopen(path, L"ab")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}

} // namespace lumbrel::stub
