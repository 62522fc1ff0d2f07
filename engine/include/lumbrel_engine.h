// The UI engine as the host program sees it: opaque handles, plain integers,
// UTF-8 strings and std::function callbacks. No toolkit type appears here, so
// a host can be written (and built) without the toolkit's headers.
//
// Failures: every call that can fail returns a null handle (or false) and
// leaves a one-line reason in LumbrelLastError().
#ifndef LUMBREL_ENGINE_H
#define LUMBREL_ENGINE_H

#include <cstdint>
#include <functional>

#if defined(_WIN32)
#  if defined(LUMBREL_ENGINE_BUILD)
#    define LUMBREL_ENGINE_EXPORT __declspec(dllexport)
#  else
#    define LUMBREL_ENGINE_EXPORT __declspec(dllimport)
#  endif
#else
#  define LUMBREL_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

// An engine: the toolkit, the application library and the plug-ins.
typedef struct LumbrelEngine* LumbrelEngineRef;
// Owns one view and, once created, the engine it runs on.
typedef struct LumbrelViewController* LumbrelViewControllerRef;
// The window the application draws into.
typedef struct LumbrelView* LumbrelViewRef;
// Where one plug-in, known by its name, publishes itself to the application.
typedef struct LumbrelPluginRegistrar* LumbrelPluginRegistrarRef;

// What the engine starts from.
struct LumbrelEngineProject {
    // The project folder ("data" beside the program). The application library
    // is "app.so" inside it.
    const char* project_path = nullptr;
    // The entry's arguments (UTF-8), without the program name. The engine
    // copies them.
    int entry_argument_count = 0;
    const char* const* entry_arguments = nullptr;
};

// The reason for the calling thread's last failure, on one line. Stays valid
// until the next failing call on this thread.
LUMBREL_ENGINE_EXPORT const char* LumbrelLastError();

// Starts the toolkit, loads the application library of the project and finds
// its entry. The library's early start, when it has one, runs here, before
// any window exists; the entry runs when a view controller is created. The toolkit
// sees the entry arguments after the program's name, so its own options
// (-platform, -reverse, ...) apply; a process that already has its
// QGuiApplication (a test) keeps it and the arguments go nowhere.
//
// If the windowing system cannot be reached the toolkit cannot come back from
// its start; the engine then writes the reason on one line, prefixed with the
// program's name, and ends the process with exit code 1.
LUMBREL_ENGINE_EXPORT LumbrelEngineRef LumbrelEngineCreate(const LumbrelEngineProject& project);

// Destroys an engine that no view controller owns.
LUMBREL_ENGINE_EXPORT void LumbrelEngineDestroy(LumbrelEngineRef engine);

// Creates a hidden view of width x height logical pixels on the engine and
// runs the application's entry in it. Takes the engine over in every case: on
// failure the engine is destroyed with it.
LUMBREL_ENGINE_EXPORT LumbrelViewControllerRef LumbrelViewControllerCreate(int width, int height,
                                                                           LumbrelEngineRef engine);

// Destroys the view and then the engine.
LUMBREL_ENGINE_EXPORT void LumbrelViewControllerDestroy(LumbrelViewControllerRef controller);

LUMBREL_ENGINE_EXPORT LumbrelEngineRef LumbrelViewControllerGetEngine(LumbrelViewControllerRef controller);
LUMBREL_ENGINE_EXPORT LumbrelViewRef LumbrelViewControllerGetView(LumbrelViewControllerRef controller);

// Draws a new frame soon. A view that was never shown is shown for it, so
// that its first frame, drawn in its window, is the first thing it presents;
// the next-frame callback then fires once that frame is on screen.
LUMBREL_ENGINE_EXPORT void LumbrelViewControllerForceRedraw(LumbrelViewControllerRef controller);

// Offers a message of the top-level window to the view. Returns true when the
// view consumed it; *result then holds the answer. Only Windows has such
// messages; elsewhere nothing is consumed.
LUMBREL_ENGINE_EXPORT bool LumbrelViewControllerHandleTopLevelWindowMessage(
    LumbrelViewControllerRef controller, void* window, unsigned int message, std::uintptr_t wparam,
    std::intptr_t lparam, std::intptr_t* result);

// The native window of the view (an HWND on Windows, an X11 window id on X11).
LUMBREL_ENGINE_EXPORT std::uintptr_t LumbrelViewGetNativeWindow(LumbrelViewRef view);

// The registrar of the plug-in called plugin_name; the same one on every call
// with that name. Null for an empty name.
LUMBREL_ENGINE_EXPORT LumbrelPluginRegistrarRef LumbrelEngineGetPluginRegistrar(LumbrelEngineRef engine,
                                                                                const char* plugin_name);

// Calls callback once, on the UI thread, after the engine's next frame.
LUMBREL_ENGINE_EXPORT void LumbrelEngineSetNextFrameCallback(LumbrelEngineRef engine,
                                                             std::function<void()> callback);

// Makes the engine read the system's fonts again (after one was installed or
// removed). Fonts the application added itself stay.
LUMBREL_ENGINE_EXPORT void LumbrelEngineReloadSystemFonts(LumbrelEngineRef engine);

// The DPI of the monitor at (x, y) in physical pixels, or of the nearest one;
// 96 means no scaling.
LUMBREL_ENGINE_EXPORT unsigned int LumbrelGetDpiForMonitorAt(int x, int y);

// To be called after the host reopened its standard streams (a new console),
// so that the engine's output follows them.
LUMBREL_ENGINE_EXPORT void LumbrelResyncOutputStreams();

// Without a native parent window the host places and shows the view itself.
// Positions and sizes are in logical pixels; the position is the window's
// outer top-left corner, the size that of its content.
LUMBREL_ENGINE_EXPORT void LumbrelViewSetTitle(LumbrelViewRef view, const char* title);
LUMBREL_ENGINE_EXPORT void LumbrelViewSetGeometry(LumbrelViewRef view, int x, int y, int width, int height);
LUMBREL_ENGINE_EXPORT void LumbrelViewShow(LumbrelViewRef view);
// Shows a hidden or minimised view again, above the other windows, with the keyboard.
LUMBREL_ENGINE_EXPORT void LumbrelViewBringToFront(LumbrelViewRef view);

// Runs the event loop until the view's window is closed (exit code 0) or the
// application ends the loop with a code of its own, and returns that code.
LUMBREL_ENGINE_EXPORT int LumbrelEngineRun(LumbrelEngineRef engine);

#endif // LUMBREL_ENGINE_H
