/*
 * Sorts the command line into the program's own options, which end parsing at once, and everything
 * else, which goes on in order as entryArguments. Qt's own options and flags pass through, and an
 * option that takes a value also passes the next argument untouched; after "--" every argument
 * passes. The first option not understood ends parsing with Refuse and names it.
 */
#include "command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace lumbrel::host {

namespace {

// The toolkit's own options, which go on to it as in any Qt program.
constexpr std::array<std::string_view, 13> toolkitOptionsWithValue{
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-display", "-geometry", "-title",
    "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-session", "-name", "-style"};
constexpr std::array<std::string_view, 4> toolkitFlags{"-reverse", "-nograb", "-dograb", "-sync"};

// Compares each string_view with the std::string by content, so the argument must match an option
// exactly.
template <size_t N>
bool among(const std::array<std::string_view, N>& options, const std::string& argument)
{
    return std::find(options.begin(), options.end(), argument) != options.end();
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    bool valueFollows = false;
    for (const std::string& argument : arguments) {
        // Plain words, empty arguments, "-", a value after a toolkit option, and anything after
        // "--" all go on as they are. For ["-style", "-h"], "-h" is the style's value, so no help
        // is printed.
        if (optionsEnded || valueFollows || argument.empty() || argument[0] != '-' || argument == "-") {
            line.entryArguments.push_back(argument);
            valueFollows = false;
        } else if (among(toolkitOptionsWithValue, argument) || among(toolkitFlags, argument)
                   || argument.rfind("-qmljsdebugger=", 0) == 0) {
            line.entryArguments.push_back(argument);
            valueFollows = among(toolkitOptionsWithValue, argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--version" || argument == "-v") {
            line.action = CommandLine::Action::PrintVersion;
            return line;
        } else if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::PrintHelp;
            return line;
        } else {
            line.action = CommandLine::Action::Refuse;
            line.refused = argument;
            return line;
        }
    }
    return line;
}

std::string versionText()
{
    return "lumbrel_desktop " LUMBREL_VERSION "\n";
}

std::string usageText()
{
    return "Usage: lumbrel_desktop [--help] [--version]\n"
           "Starts Lumbrel, the desktop client of the Lumbrel photo and video network.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -v, --version  show the version and exit\n";
}

} // namespace lumbrel::host
