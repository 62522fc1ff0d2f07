// The engine the Windows host is tested with under Wine. Its view is a plain
// child window; a frame is a message posted to it. It notes what the host
// asks of it and, once the first frame is drawn, what it sees of the host's
// window; then it plays a member's session: a font installed, the window
// moved to a monitor of another DPI, the app theme switched, the window
// closed. LUMBREL_STUB_FAIL ("engine", "controller" or "view") makes that
// step of the start fail; LUMBREL_STUB_TAKES makes the view answer a message.
#include "stub_engine.h"

#include "window_attribute_hook.h"

#include <windows.h>

#include <shellscalingapi.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

// Holds only the plugin name it was created for, which registrarName reads back for the log.
struct LumbrelPluginRegistrar {
    std::string name;
};

// Owns one registrar per plugin name, so the pointers handed out stay valid until the engine is
// deleted. nextFrame holds at most one pending callback, which the next drawn frame runs.
struct LumbrelEngine {
    std::map<std::string, std::unique_ptr<LumbrelPluginRegistrar>> registrars;
    std::function<void()> nextFrame;
};

struct LumbrelView {
    HWND holder = nullptr; // keeps the view until the host takes it
    // The child window the host receives through LumbrelViewGetNativeWindow. Its GWLP_USERDATA
    // points back to the controller.
    HWND window = nullptr;
};

// Holds the view by value, so the pointer from LumbrelViewControllerGetView lives as long as the
// controller.
struct LumbrelViewController {
    LumbrelEngine* engine = nullptr;
    LumbrelView view;
};

namespace lumbrel::stub {

namespace {

// A private message in the WM_APP range. ForceRedraw posts it, and viewProcedure turns it into
// drawFrame.
constexpr UINT frameMessage = WM_APP + 1;
constexpr wchar_t viewClass[] = L"LumbrelStubView";
// Set by fail. LumbrelLastError returns a pointer into it, which stays valid until the next
// failure on the same thread.
thread_local std::string lastError;

// Reads at most 31 characters of LUMBREL_STUB_FAIL. When the variable is unset, the buffer stays
// zeroed and no step name matches.
bool failsAt(const char* step)
{
    char value[32] = {};
    GetEnvironmentVariableA("LUMBREL_STUB_FAIL", value, sizeof(value));
    return std::string(value) == step;
}

// Gives left, top, width and height; for example, {40, 50, 1040, 650} becomes "40 50 1000 600".
std::string rectText(RECT rect)
{
    return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left)
        + " " + std::to_string(rect.bottom - rect.top);
}

// Logs three lines for a moment: the top window's screen rect and visibility, then its client
// rect. The third gives the view's rect mapped from screen into the top window's client
// coordinates (the RECT passed as its two corner points), whether the top window is the view's
// parent, and whether the view has focus.
void noteWindow(const std::string& moment, HWND top, HWND view)
{
    RECT outer{};
    RECT client{};
    RECT content{};
    GetWindowRect(top, &outer);
    GetClientRect(top, &client);
    GetWindowRect(view, &content);
    MapWindowPoints(HWND_DESKTOP, top, reinterpret_cast<POINT*>(&content), 2);
    note(moment + " window " + rectText(outer) + " visible " + std::to_string(IsWindowVisible(top) ? 1 : 0));
    note(moment + " client " + rectText(client));
    note(moment + " view " + rectText(content) + " parent " + std::to_string(GetAncestor(view, GA_PARENT) == top)
         + " focus " + std::to_string(GetFocus() == view));
}

// The program's icon group: the sizes of its images (0 in the directory means 256).
void noteIcon(HWND top)
{
    // Resource 101 is read as an icon group directory: a 6-byte header with the image count at
    // offset 4, then 14-byte entries whose first byte is the width. Without that resource, the
    // line lists no sizes.
    HMODULE program = GetModuleHandleW(nullptr);
    std::string sizes;
    if (HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(101), RT_GROUP_ICON)) {
        const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(program, found)));
        const WORD count = *reinterpret_cast<const WORD*>(directory + 4);
        for (WORD i = 0; i < count; ++i) {
            const BYTE width = directory[6 + i * 14];
            sizes += " " + std::to_string(width == 0 ? 256 : width);
        }
    }
    note("icon-group" + sizes);
    note(std::string("class-icon ") + (GetClassLongPtrW(top, GCLP_HICON) ? "set" : "none"));
}

// Reads the running program's version resource and logs each listed string found under one fixed
// translation. Without a version block, nothing is logged.
void noteVersionBlock()
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::vector<BYTE> block(GetFileVersionInfoSizeW(program, nullptr));
    if (block.empty() || !GetFileVersionInfoW(program, 0, static_cast<DWORD>(block.size()), block.data())) {
        return;
    }
    for (const char* key : {"FileDescription", "ProductName", "FileVersion", "ProductVersion", "InternalName",
                            "OriginalFilename"}) {
        const std::string path = std::string("\\StringFileInfo\\040904e4\\") + key;
        char* value = nullptr;
        UINT length = 0;
        if (VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) {
            note(std::string("version ") + key + " " + value);
        }
    }
}

// The member switches the apps' theme, and Windows tells the window.
void switchAppTheme(HWND top)
{
    // Flips AppsUseLightTheme for the current user: 0 becomes 1 and anything else becomes 0. If
    // the value cannot be read, nothing is switched or logged.
    constexpr wchar_t key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    DWORD light = 0;
    DWORD size = sizeof(light);
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size)
        != ERROR_SUCCESS) {
        return;
    }
    light = light == 0 ? 1 : 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &light, sizeof(light));
    note("theme-switched");
    // Sent rather than posted, so the host handles the change before drawFrame goes on.
    SendMessageW(top, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
}

// Plays the scripted session when a frame message arrives. Visibility is logged before the
// next-frame callback, so the log shows whether the host showed its window early, and
// std::exchange empties the callback so it runs once. The later steps are sent synchronously, so
// the host's reactions land in the log between these notes. WM_CLOSE is posted, so it arrives
// after drawFrame returns.
void drawFrame(LumbrelViewController* controller)
{
    HWND view = controller->view.window;
    HWND top = GetAncestor(view, GA_ROOT);
    note("frame visible " + std::to_string(IsWindowVisible(top) ? 1 : 0));
    if (auto callback = std::exchange(controller->engine->nextFrame, {})) {
        callback();
    }
    noteWindow("shown", top, view);
    note("awareness " + std::to_string(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext())));
    noteIcon(top);
    noteVersionBlock();

    SendMessageW(top, WM_FONTCHANGE, 0, 0);
    RECT suggested{40, 50, 1040, 650};
    // Suggests a 1000 by 600 rect at (40, 50) and a DPI of 120 on both axes.
    SendMessageW(top, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    noteWindow("moved", top, view);
    switchAppTheme(top);
    PostMessageW(top, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == frameMessage) {
        // Only the view window gets its user data set, and only it receives frameMessage.
        drawFrame(reinterpret_cast<LumbrelViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Records the reason for LumbrelLastError and the log, then returns a null of the caller's type so
// creation functions can return it directly.
template <typename T>
T* fail(const std::string& reason)
{
    lastError = reason;
    note("failed " + reason);
    return nullptr;
}

} // namespace

std::string registrarName(LumbrelPluginRegistrarRef registrar)
{
    return registrar ? registrar->name : "(none)";
}

} // namespace lumbrel::stub

using lumbrel::stub::note;

const char* LumbrelLastError()
{
    return lumbrel::stub::lastError.c_str();
}

// The project path and every argument are logged before the failure check, so the log shows what
// the host passed even when the start fails.
LumbrelEngineRef LumbrelEngineCreate(const LumbrelEngineProject& project)
{
    note(std::string("project ") + project.project_path);
    for (int i = 0; i < project.entry_argument_count; ++i) {
        note(std::string("argument ") + project.entry_arguments[i]);
    }
    if (lumbrel::stub::failsAt("engine")) {
        return lumbrel::stub::fail<LumbrelEngine>("the engine could not start");
    }
    return new LumbrelEngine;
}

void LumbrelEngineDestroy(LumbrelEngineRef engine)
{
    note("engine-destroyed");
    delete engine;
}

// Takes ownership of engine: a failure here destroys it, and LumbrelViewControllerDestroy destroys
// it otherwise.
LumbrelViewControllerRef LumbrelViewControllerCreate(int width, int height, LumbrelEngineRef engine)
{
    note("controller " + std::to_string(width) + " " + std::to_string(height));
    if (lumbrel::stub::failsAt("controller")) {
        LumbrelEngineDestroy(engine);
        return lumbrel::stub::fail<LumbrelViewController>("the view could not be made");
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = lumbrel::stub::viewProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = lumbrel::stub::viewClass;
    RegisterClassW(&windowClass);

    auto* controller = new LumbrelViewController{engine, {}};
    // The view starts under a hidden popup holder of the same size. Despite WS_VISIBLE, the child
    // shows only once it is reparented into a visible window.
    controller->view.holder = CreateWindowExW(0, lumbrel::stub::viewClass, L"", WS_POPUP, 0, 0, width, height,
                                              nullptr, nullptr, windowClass.hInstance, nullptr);
    controller->view.window = CreateWindowExW(0, lumbrel::stub::viewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width,
                                              height, controller->view.holder, nullptr, windowClass.hInstance,
                                              nullptr);
    SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    return controller;
}

void LumbrelViewControllerDestroy(LumbrelViewControllerRef controller)
{
    note("controller-destroyed");
    // The view goes first. Destroying the holder would also destroy a view still inside it, and
    // IsWindow then skips that view.
    for (HWND window : {controller->view.window, controller->view.holder}) {
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
    }
    LumbrelEngineDestroy(controller->engine);
    delete controller;
}

LumbrelEngineRef LumbrelViewControllerGetEngine(LumbrelViewControllerRef controller)
{
    return controller->engine;
}

LumbrelViewRef LumbrelViewControllerGetView(LumbrelViewControllerRef controller)
{
    // Failing here leaves the controller and its engine in place.
    if (lumbrel::stub::failsAt("view")) {
        return lumbrel::stub::fail<LumbrelView>("the view has no window");
    }
    return &controller->view;
}

void LumbrelViewControllerForceRedraw(LumbrelViewControllerRef controller)
{
    note("redraw");
    // Posted, so the frame is drawn when the message loop dispatches it rather than inside this
    // call.
    PostMessageW(controller->view.window, lumbrel::stub::frameMessage, 0, 0);
}

bool LumbrelViewControllerHandleTopLevelWindowMessage(LumbrelViewControllerRef, void*, unsigned int message,
                                                      std::uintptr_t, std::intptr_t, std::intptr_t* result)
{
    // Only font, DPI and colour changes are offered and logged by number; any other message is
    // declined without a note.
    if (message != WM_FONTCHANGE && message != WM_DPICHANGED && message != WM_DWMCOLORIZATIONCOLORCHANGED) {
        return false;
    }
    note("offered " + std::to_string(message));
    // LUMBREL_STUB_TAKES names a message the view answers itself.
    char taken[16] = {};
    GetEnvironmentVariableA("LUMBREL_STUB_TAKES", taken, sizeof(taken));
    // The variable is compared with the message's decimal number. On a match the stub answers with
    // result 0 and returns true.
    if (std::to_string(message) != taken) {
        return false;
    }
    *result = 0;
    return true;
}

std::uintptr_t LumbrelViewGetNativeWindow(LumbrelViewRef view)
{
    return reinterpret_cast<std::uintptr_t>(view->window);
}

LumbrelPluginRegistrarRef LumbrelEngineGetPluginRegistrar(LumbrelEngineRef engine, const char* plugin_name)
{
    // A null or empty name yields no registrar, and a repeated name returns the same object.
    if (!plugin_name || !*plugin_name) {
        return nullptr;
    }
    auto& registrar = engine->registrars[plugin_name];
    if (!registrar) {
        registrar = std::make_unique<LumbrelPluginRegistrar>(LumbrelPluginRegistrar{plugin_name});
    }
    return registrar.get();
}

void LumbrelEngineSetNextFrameCallback(LumbrelEngineRef engine, std::function<void()> callback)
{
    note("next-frame-callback");
    // Replaces any callback still pending, and drawFrame runs it once.
    engine->nextFrame = std::move(callback);
}

void LumbrelEngineReloadSystemFonts(LumbrelEngineRef)
{
    note("fonts-reloaded");
}

unsigned int LumbrelGetDpiForMonitorAt(int x, int y)
{
    // The first thing the host asks before its window exists.
    lumbrel::stub::noteWindowAttributes();
    // 96 stays the answer if GetDpiForMonitor fails. Only the horizontal value is logged and
    // returned.
    UINT dpiX = 96;
    UINT dpiY = 96;
    GetDpiForMonitor(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &dpiX, &dpiY);
    note("dpi " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(dpiX));
    return dpiX;
}

void LumbrelResyncOutputStreams()
{
    note("output-resynced");
}
