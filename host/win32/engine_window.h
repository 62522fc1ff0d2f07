#pragma once

#include "lumbrel_engine.h"
#include "win32_window.h"

#include <string>
#include <vector>

namespace lumbrel::host {

// The main window: the engine's view is its content, and the window shows
// once the application has drawn its first frame.
class EngineWindow : public Win32Window {
public:
    struct Project {
        std::string projectPath;
        std::vector<std::string> entryArguments;
    };

    explicit EngineWindow(Project project);
    ~EngineWindow() override;

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool onCreate() override;
    void onDestroy() override;

private:
    Project m_project;
    LumbrelViewControllerRef m_controller = nullptr;
};

} // namespace lumbrel::host
