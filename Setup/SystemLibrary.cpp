/*
 * Builds full system-folder paths, so that LoadLibraryW gets an absolute path and does not search
 * for the file.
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
    // For a too small buffer the call returns the size needed, not zero.
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    // Only a root folder ends in a backslash already.
    const wchar_t* separator = (folder[length - 1] == L'\\') ? L"" : L"\\";
    if (!FormatText(destination, capacity, L"%s%s%s", folder, separator, fileName)) {
        destination[0] = L'\0';
        return false;
    }
    return true;
}

HMODULE LoadSystemLibrary(const wchar_t* fileName)
{
    wchar_t path[MAX_PATH];
    if (!GetSystemFilePath(fileName, path, MAX_PATH)) {
        return nullptr;
    }
    return LoadLibraryW(path);
}
