#include "FolderLevels.h"

#include "PathText.h"
#include "Text.h"

#include <windows.h>

bool IsPathSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsFolderPath(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// Where the levels that may be made begin: after "X:\" or after "\\server\share\".
size_t FirstLevel(const wchar_t* path)
{
    if (path[0] != L'\0' && path[1] == L':') {
        return IsPathSeparator(path[2]) ? 3 : 2;
    }
    if (IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        size_t position = 2;
        for (int part = 0; part < 2 && path[position] != L'\0'; ++part) {
            while (path[position] != L'\0' && !IsPathSeparator(path[position])) {
                ++position;
            }
            if (path[position] != L'\0') {
                ++position;
            }
        }
        return position;
    }
    return IsPathSeparator(path[0]) ? 1 : 0;
}

}  // namespace

unsigned long CreateFolderLevels(const wchar_t* folder)
{
    if (folder[0] == L'\0') {
        return ERROR_PATH_NOT_FOUND;
    }
    if (IsFolderPath(folder)) {
        return ERROR_SUCCESS;
    }
    wchar_t levels[MAX_PATH];
    if (!CopyTextWhole(levels, MAX_PATH, folder)) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    for (size_t i = FirstLevel(levels); levels[i] != L'\0'; ++i) {
        if (!IsPathSeparator(levels[i])) {
            continue;
        }
        const wchar_t separator = levels[i];
        levels[i] = L'\0';
        if (!IsFolderPath(levels)) {
            CreateDirectoryW(levels, nullptr);
        }
        levels[i] = separator;
    }
    // Only the last level's answer counts: a level above that could not be made shows there.
    if (!CreateDirectoryW(levels, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return GetLastError();
    }
    return IsFolderPath(folder) ? ERROR_SUCCESS : ERROR_FILE_EXISTS;
}

unsigned long FolderLevelsObstacle(const wchar_t* folder)
{
    if (folder[0] == L'\0') {
        return ERROR_PATH_NOT_FOUND;
    }
    wchar_t level[MAX_PATH];
    if (!CopyTextWhole(level, MAX_PATH, folder)) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    const size_t root = FirstLevel(level);
    // "afile\" names no file at all to the platform: the folder is asked without its last
    // separator.
    for (size_t length = TextLength(level); length > root && IsPathSeparator(level[length - 1]);) {
        level[--length] = L'\0';
    }
    for (bool whole = true;; whole = false) {
        const DWORD attributes = GetFileAttributesW(level);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                return ERROR_SUCCESS;
            }
            return whole ? ERROR_FILE_EXISTS : ERROR_PATH_NOT_FOUND;
        }
        // Up one level. Below the root (a drive, a share) nothing is made; a relative path's
        // first level is made in the current directory.
        size_t length = TextLength(level);
        while (length > 0 && IsPathSeparator(level[length - 1])) {
            --length;
        }
        while (length > 0 && !IsPathSeparator(level[length - 1])) {
            --length;
        }
        if (length <= root) {
            if (root == 0) {
                return ERROR_SUCCESS;
            }
            level[root] = L'\0';
            return IsFolderPath(level) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
        }
        // Without its separator: a file's name followed by one is no file at all.
        level[length - 1] = L'\0';
    }
}

bool FolderOfPath(const wchar_t* path, wchar_t* folder)
{
    if (!CopyTextWhole(folder, MAX_PATH, path)) {
        return false;
    }
    return RemoveLastPathPart(folder) && folder[0] != L'\0';
}

void CreateFolderOfFile(const wchar_t* path)
{
    wchar_t folder[MAX_PATH];
    if (FolderOfPath(path, folder)) {
        CreateFolderLevels(folder);
    }
}
