/*
 * Converts the process's wide command line to UTF-8 strings, one per argument, reading each up to
 * maxArgumentUnits code units.
 */
#include "utf8_arguments.h"

#include <windows.h>

#include <shellapi.h>

namespace lumbrel::host {

std::string toUtf8(const wchar_t* text)
{
    const int units = static_cast<int>(wcsnlen(text, maxArgumentUnits));
    if (units == 0) {
        return {};
    }
    // The first call only measures the bytes needed; with WC_ERR_INVALID_CHARS it fails on a lone
    // surrogate, which gives an empty string.
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return {};
    }
    std::string converted(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, converted.data(), bytes, nullptr, nullptr);
    return converted;
}

std::vector<std::string> utf8Arguments()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> converted;
    if (!arguments) {
        return converted;
    }
    // Starts at 1 to leave out the program's name.
    for (int i = 1; i < count; ++i) {
        converted.push_back(toUtf8(arguments[i]));
    }
    LocalFree(arguments);
    return converted;
}

} // namespace lumbrel::host
