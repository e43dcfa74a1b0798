/*
 * Builds full paths in the system folder and loads libraries by them, either for the caller to
 * free or into a small table of kept modules. KeepLibrary looks in the table before it loads, and
 * ReleaseKeptLibraries empties it.
 */
#include "SystemLibrary.h"

#include "Text.h"

bool GetSystemFilePath(const wchar_t* fileName, wchar_t* destination, size_t capacity)
{
    if (capacity == 0) {
        return false;
    }
    destination[0] = L'\0';
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // A length of MAX_PATH or more is the size the system would have needed, not a text in the
    // buffer.
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    // Only a folder at the root of a drive ends in a backslash already; "C:\Windows\System32"
    // needs one before the file name.
    const wchar_t* separator = (folder[length - 1] == L'\\') ? L"" : L"\\";
    if (!FormatText(destination, capacity, L"%s%s%s", folder, separator, fileName)) {
        destination[0] = L'\0';
        return false;
    }
    return true;
}

namespace {

struct KeptLibrary {
    wchar_t path[MAX_PATH];
    HMODULE module;
};

// msi.dll, version.dll, mscoree.dll, the MDAC library and shell32.dll are all a run keeps.
constexpr int kKeptLibraryCapacity = 8;
KeptLibrary g_kept[kKeptLibraryCapacity];
int g_keptCount = 0;

}  // namespace

HMODULE KeepLibrary(const wchar_t* path)
{
    for (int i = 0; i < g_keptCount; ++i) {
        if (lstrcmpiW(g_kept[i].path, path) == 0) {
            return g_kept[i].module;
        }
    }
    const HMODULE module = LoadLibraryW(path);
    // A library beyond the table stays loaded all the same: it is only not found again.
    if (module != nullptr && g_keptCount < kKeptLibraryCapacity &&
        CopyTextWhole(g_kept[g_keptCount].path, MAX_PATH, path)) {
        // The count grows only once path and module are both there, so the search never meets a
        // half-filled entry.
        g_kept[g_keptCount++].module = module;
    }
    return module;
}

void ReleaseKeptLibraries()
{
    // The count falls with each library freed, so the table ends up empty; module handles and
    // function pointers taken from it earlier must not be used afterwards.
    while (g_keptCount > 0) {
        FreeLibrary(g_kept[--g_keptCount].module);
    }
}

HMODULE KeepSystemLibrary(const wchar_t* fileName)
{
    wchar_t path[MAX_PATH];
    if (!GetSystemFilePath(fileName, path, MAX_PATH)) {
        return nullptr;
    }
    return KeepLibrary(path);
}

HMODULE LoadSystemLibrary(const wchar_t* fileName)
{
    wchar_t path[MAX_PATH];
    if (!GetSystemFilePath(fileName, path, MAX_PATH)) {
        return nullptr;
    }
    return LoadLibraryW(path);
}
