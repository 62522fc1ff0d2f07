#pragma once

#include <string>
#include <vector>

namespace lumbrel::host {

// What the program's own options ask for. Arguments that are not options
// go on to the application untouched.
struct CommandLine {
    enum class Action { Start, PrintVersion, PrintHelp, Refuse };
    Action action = Action::Start;
    std::vector<std::string> entryArguments;
    std::string refused; // the option that was not understood
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string versionText();
std::string usageText();

} // namespace lumbrel::host
