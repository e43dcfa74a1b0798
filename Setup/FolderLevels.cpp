/*
 * Makes a folder and its missing parents by cutting a copy of the path at one separator after
 * another, outermost first, and creating each level that is not there. Success is judged by
 * whether the whole folder exists at the end, not by the single creation calls. A second function
 * cuts a file's path down to its folder.
 */
#include "FolderLevels.h"

#include "Text.h"

#include <windows.h>
#include <shlwapi.h>

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsFolder(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Where the levels that may be made begin: after "X:\" or after "\\server\share\".
size_t FirstLevel(const wchar_t* path)
{
    // "C:\a" gives 3 and "\\srv\share\a" gives 12, the place of the "a" in both.
    if (path[0] != L'\0' && path[1] == L':') {
        return IsSeparator(path[2]) ? 3 : 2;
    }
    if (IsSeparator(path[0]) && IsSeparator(path[1])) {
        size_t position = 2;
        for (int part = 0; part < 2 && path[position] != L'\0'; ++part) {
            while (path[position] != L'\0' && !IsSeparator(path[position])) {
                ++position;
            }
            if (path[position] != L'\0') {
                ++position;
            }
        }
        return position;
    }
    return IsSeparator(path[0]) ? 1 : 0;
}

}  // namespace

bool CreateFolderLevels(const wchar_t* folder)
{
    if (folder[0] == L'\0' || IsFolder(folder)) {
        return folder[0] != L'\0';
    }
    wchar_t levels[MAX_PATH];
    if (!CopyTextWhole(levels, MAX_PATH, folder)) {
        return false;
    }
    // For "C:\a\b" the scan starts at 3, cuts at 4 to make "C:\a" and puts the separator back; the
    // last level has none after it and is made below.
    for (size_t i = FirstLevel(levels); levels[i] != L'\0'; ++i) {
        if (!IsSeparator(levels[i])) {
            continue;
        }
        const wchar_t separator = levels[i];
        levels[i] = L'\0';
        if (!IsFolder(levels)) {
            CreateDirectoryW(levels, nullptr);
        }
        levels[i] = separator;
    }
    CreateDirectoryW(levels, nullptr);
    return IsFolder(folder);
}

bool FolderOfPath(const wchar_t* path, wchar_t* folder)
{
    if (!CopyTextWhole(folder, MAX_PATH, path)) {
        return false;
    }
    return PathRemoveFileSpecW(folder) != FALSE && folder[0] != L'\0';
}
