// lumbrel_desktop on Linux: the view is the top-level window itself, so the
// host places it and shows it through the engine instead of re-parenting it.
#include "apply_update.h"
#include "command_line.h"
#include "lumbrel_engine.h"
#include "plugin_registration.h"
#include "single_instance.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr int windowX = 10;
constexpr int windowY = 10;
constexpr int windowWidth = 1280;
constexpr int windowHeight = 720;

// The folder of the running program, whatever the current folder is.
std::filesystem::path programFolder(const char* argv0)
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        program = std::filesystem::absolute(argv0, error);
    }
    return program.parent_path();
}

int startFailed()
{
    std::fprintf(stderr, "lumbrel_desktop: %s\n", LumbrelLastError());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The detached install step of an update: no window, no lock, no engine.
    if (argc > 1 && std::string_view(argv[1]) == lumbrel::installer::applyUpdateOption)
        return lumbrel::installer::runApplyUpdate(argc, argv);

    const auto line = lumbrel::host::parseCommandLine({argv + 1, argv + argc});
    switch (line.action) {
    case lumbrel::host::CommandLine::Action::PrintVersion:
        std::fputs(lumbrel::host::versionText().c_str(), stdout);
        return 0;
    case lumbrel::host::CommandLine::Action::PrintHelp:
        std::fputs(lumbrel::host::usageText().c_str(), stdout);
        return 0;
    case lumbrel::host::CommandLine::Action::Refuse:
        std::fprintf(stderr, "lumbrel_desktop: unknown option %s\n%s", line.refused.c_str(),
                     lumbrel::host::usageText().c_str());
        return 2;
    case lumbrel::host::CommandLine::Action::Start:
        break;
    }

    lumbrel::host::SingleInstance instance;
    if (!instance.isFirst()) {
        lumbrel::host::SingleInstance::bringFirstForward(argc, argv);
        return 0;
    }

    const std::string project = (programFolder(argv[0]) / "data").string();
    std::vector<const char*> entryArguments;
    for (const std::string& argument : line.entryArguments)
        entryArguments.push_back(argument.c_str());

    LumbrelEngineProject properties;
    properties.project_path = project.c_str();
    properties.entry_argument_count = static_cast<int>(entryArguments.size());
    properties.entry_arguments = entryArguments.data();

    LumbrelEngineRef engine = LumbrelEngineCreate(properties);
    if (!engine) {
        return startFailed();
    }
    LumbrelViewControllerRef controller = LumbrelViewControllerCreate(windowWidth, windowHeight, engine);
    if (!controller) {
        return startFailed();
    }
    engine = LumbrelViewControllerGetEngine(controller);
    LumbrelViewRef view = LumbrelViewControllerGetView(controller);
    if (!engine || !view) {
        LumbrelViewControllerDestroy(controller);
        std::fprintf(stderr, "lumbrel_desktop: the UI engine gave no view\n");
        return 1;
    }

    lumbrel::host::registerPlugins(engine);
    instance.onLaterStart([view] { LumbrelViewBringToFront(view); });

    LumbrelViewSetTitle(view, "Lumbrel");
    LumbrelViewSetGeometry(view, windowX, windowY, windowWidth, windowHeight);
    // Shown once the application has drawn. The forced redraw of a view never
    // shown shows it for its first frame, so that frame, drawn in the window,
    // is the first thing it presents.
    LumbrelEngineSetNextFrameCallback(engine, [view] { LumbrelViewShow(view); });
    LumbrelViewControllerForceRedraw(controller);

    const int code = LumbrelEngineRun(engine);
    LumbrelViewControllerDestroy(controller);
    return code;
}
