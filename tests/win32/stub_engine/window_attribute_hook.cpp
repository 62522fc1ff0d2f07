/*
 * Patches the executable's own import address table so that its calls to DwmSetWindowAttribute
 * from dwmapi.dll first go through a function that notes the attribute and value, then forward to
 * the original target. noteWindowAttributes reads the main module's PE headers to find the import
 * descriptors. It keeps the replaced address in realSetWindowAttribute and puts the noting
 * function in its place. The slot is made writable only for the swap.
 */
#include "window_attribute_hook.h"

#include "log.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace lumbrel::stub {

namespace {

using SetWindowAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
// Original target taken from the import slot; once set, later calls of noteWindowAttributes return
// at once instead of patching again.
SetWindowAttribute realSetWindowAttribute = nullptr;

HRESULT WINAPI noteAndSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    // A four-byte value is shown as its unsigned number, so attribute 20 with a value of 1 gives
    // "window-attribute 20 1"; any other size is shown only as a byte count.
    const std::string shown = size == sizeof(DWORD) ? std::to_string(*static_cast<const DWORD*>(value))
                                                    : "(" + std::to_string(size) + " bytes)";
    note("window-attribute " + std::to_string(attribute) + " " + shown);
    return realSetWindowAttribute(window, attribute, value, size);
}

} // namespace

void noteWindowAttributes()
{
    if (realSetWindowAttribute) {
        return;
    }
    // GetModuleHandleW(nullptr) gives the executable's load base; the DOS header's e_lfanew is the
    // offset of the NT headers from that base.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const auto& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor array ends with an entry whose Name is zero.
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name;
         ++library) {
        if (_stricmp(reinterpret_cast<const char*>(base + library->Name), "dwmapi.dll") != 0) {
            continue;
        }
        // OriginalFirstThunk lists the imported names and FirstThunk the matching bound addresses,
        // so both are walked in step.
        auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++slot) {
            // Imports by ordinal carry no name to compare and are skipped.
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)
                || std::strcmp(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData)->Name,
                               "DwmSetWindowAttribute")
                       != 0) {
                continue;
            }
            DWORD protection = 0;
            // The import table may be read-only, so it is made writable for the swap and then
            // given back its previous protection.
            VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE, &protection);
            realSetWindowAttribute = reinterpret_cast<SetWindowAttribute>(slot->u1.Function);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(&noteAndSetWindowAttribute);
            VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), protection, &protection);
        }
    }
}

} // namespace lumbrel::stub
