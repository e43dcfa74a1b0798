#include "LibrarySearch.h"

#include "SystemLibrary.h"

#include <windows.h>

namespace {

// LOAD_LIBRARY_SEARCH_SYSTEM32, spelled out: the program is built for headers of Windows XP.
constexpr DWORD kSearchSystemFolderOnly = 0x00000800;

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCWSTR);

}  // namespace

void RestrictLibrarySearch()
{
    // kernel32 is in every process already: asking for its handle loads nothing.
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return;
    }
    if (auto setDefault = FindFunction<SetDefaultDllDirectoriesFunction>(
            kernel, "SetDefaultDllDirectories")) {
        setDefault(kSearchSystemFolderOnly);
    }
    // Also where the call above is missing: an empty directory takes the current directory
    // out of the search.
    if (auto setDirectory = FindFunction<SetDllDirectoryFunction>(kernel, "SetDllDirectoryW")) {
        setDirectory(L"");
    }
}
