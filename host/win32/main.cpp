// lumbrel_desktop on Windows: one top-level window whose content is the
// engine's view, and the Windows message loop.
#include "command_line.h"
#include "engine_window.h"
#include "lumbrel_engine.h"
#include "utf8_arguments.h"

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Output shows in the console the program was started from; under a
// debugger without one, in a console of its own.
void attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent()) {
        return;
    }
    if (AllocConsole()) {
        FILE* stream = nullptr;
        freopen_s(&stream, "CONOUT$", "w", stdout);
        freopen_s(&stream, "CONOUT$", "w", stderr);
        std::ios::sync_with_stdio();
        LumbrelResyncOutputStreams();
    }
}

// "data" beside the program, whatever the current folder is.
std::string projectFolder()
{
    std::wstring program(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())))
           == program.size()) {
        program.resize(program.size() * 2);
    }
    program.resize(length);
    program.erase(program.find_last_of(L"\\/") + 1);
    return lumbrel::host::toUtf8((program + L"data").c_str());
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    attachConsole();

    const auto line = lumbrel::host::parseCommandLine(lumbrel::host::utf8Arguments());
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

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    int code = 1;
    {
        lumbrel::host::EngineWindow window({projectFolder(), line.entryArguments});
        if (window.create(L"Lumbrel", {10, 10}, {1280, 720})) {
            window.setQuitOnClose(true);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            code = 0;
        }
    }
    CoUninitialize();
    return code;
}
