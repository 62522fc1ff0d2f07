/*
 * Hosts the engine's view as the content of a top-level window. onCreate, run by create once the
 * window exists, starts the engine from the stored project, makes a view controller sized to the
 * client area, registers the plug-ins and makes the view's native window the content.
 * handleMessage lets the controller handle each message first, and onDestroy releases the
 * controller when the window goes.
 */
#include "engine_window.h"

#include "plugin_registration.h"

#include <utility>

namespace lumbrel::host {

EngineWindow::EngineWindow(Project project)
    : m_project(std::move(project))
{
}

EngineWindow::~EngineWindow()
{
    // While this part of the object still exists, so that onDestroy is ours.
    destroy();
}

bool EngineWindow::onCreate()
{
    const RECT area = clientArea();

    std::vector<const char*> arguments;
    for (const std::string& argument : m_project.entryArguments) {
        arguments.push_back(argument.c_str());
    }
    LumbrelEngineProject project;
    project.project_path = m_project.projectPath.c_str();
    project.entry_argument_count = static_cast<int>(arguments.size());
    project.entry_arguments = arguments.data();

    LumbrelEngineRef engine = LumbrelEngineCreate(project);
    if (!engine) {
        return false;
    }
    m_controller = LumbrelViewControllerCreate(area.right - area.left, area.bottom - area.top, engine);
    if (!m_controller) {
        return false;
    }
    // From here on, the engine as the controller reports it is used.
    engine = LumbrelViewControllerGetEngine(m_controller);
    LumbrelViewRef view = LumbrelViewControllerGetView(m_controller);
    if (!engine || !view) {
        return false;
    }
    registerPlugins(engine);
    setContent(reinterpret_cast<HWND>(LumbrelViewGetNativeWindow(view)));

    // The window is shown only when the first frame arrives, so it never appears empty; create
    // leaves it hidden, since WS_OVERLAPPEDWINDOW does not include WS_VISIBLE.
    HWND window = handle();
    LumbrelEngineSetNextFrameCallback(engine, [window] { ShowWindow(window, SW_SHOWNORMAL); });
    LumbrelViewControllerForceRedraw(m_controller);
    return true;
}

void EngineWindow::onDestroy()
{
    if (m_controller) {
        LumbrelViewControllerDestroy(m_controller);
        m_controller = nullptr;
    }
}

LRESULT EngineWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (m_controller) {
        LRESULT result = 0;
        if (LumbrelViewControllerHandleTopLevelWindowMessage(m_controller, window, message, wparam, lparam,
                                                             &result)) {
            return result;
        }
    }
    // Reached only for messages the controller left unhandled; a font change makes the engine
    // reload the system fonts before the default handling runs.
    if (message == WM_FONTCHANGE && m_controller) {
        LumbrelEngineReloadSystemFonts(LumbrelViewControllerGetEngine(m_controller));
    }
    return Win32Window::handleMessage(window, message, wparam, lparam);
}

} // namespace lumbrel::host
