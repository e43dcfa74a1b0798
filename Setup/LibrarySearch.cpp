#include "LibrarySearch.h"

#include <windows.h>

namespace {

// LOAD_LIBRARY_SEARCH_SYSTEM32, spelled out: the program is built for headers of Windows XP.
constexpr DWORD kSearchSystemFolderOnly = 0x00000800;

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCWSTR);

template <typename Function>
Function FindKernelFunction(HMODULE kernel, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

}  // namespace

void RestrictLibrarySearch()
{
    // kernel32 is in every process already: asking for its handle loads nothing.
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return;
    }
    if (auto setDefault = FindKernelFunction<SetDefaultDllDirectoriesFunction>(
            kernel, "SetDefaultDllDirectories")) {
        setDefault(kSearchSystemFolderOnly);
    }
    // Also where the call above is missing: an empty directory takes the current directory
    // out of the search.
    if (auto setDirectory = FindKernelFunction<SetDllDirectoryFunction>(kernel, "SetDllDirectoryW")) {
        setDirectory(L"");
    }
}
