// Loads libraries the way the setup does, with or without the setup's restriction of the
// library search first, and tells for each whether it was loaded. The tests plant libraries
// beside this program and in its current directory and see which ones a load by name reaches.
//
//   LibrarySearchProbe.exe restricted|unrestricted NAME...
//
// A NAME is loaded by LoadLibraryW as given; "system:NAME" through LoadSystemLibrary, as the
// setup loads msi.dll and the rest. One line for each on the standard output:
//   "NAME loaded" or "NAME refused <error code>"
// Exit code 0, or 2 for a wrong first argument.
#include "base/Holders.h"
#include "base/LibrarySearch.h"
#include "base/SystemLibrary.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        return 2;
    }
    if (std::wcscmp(argv[1], L"restricted") == 0) {
        RestrictLibrarySearch();
    } else if (std::wcscmp(argv[1], L"unrestricted") != 0) {
        return 2;
    }
    const wchar_t kSystemPrefix[] = L"system:";
    const size_t prefixLength = std::wcslen(kSystemPrefix);
    for (int i = 2; i < argc; ++i) {
        const wchar_t* name = argv[i];
        const bool fromSystem = std::wcsncmp(name, kSystemPrefix, prefixLength) == 0;
        LibraryHolder library(fromSystem ? LoadSystemLibrary(name + prefixLength) : LoadLibraryW(name));
        if (library.IsLoaded()) {
            std::printf("%ls loaded\n", name);
        } else {
            std::printf("%ls refused %lu\n", name, GetLastError());
        }
    }
    std::fflush(stdout);
    return 0;
}
