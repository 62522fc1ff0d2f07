#pragma once

#include <string>
#include <vector>

namespace lumbrel::host {

// The process's command line split as Windows splits it, without the
// program's name, each argument in UTF-8. An argument that is not valid
// UTF-16 becomes empty.
std::vector<std::string> utf8Arguments();

// The part of one argument the program reads (Windows' own limit of a command line).
constexpr int maxArgumentUnits = 32767;

std::string toUtf8(const wchar_t* text);

} // namespace lumbrel::host
