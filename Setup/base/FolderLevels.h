// Folders made with every level that is missing: a log or Windows Installer's logs on a fresh
// machine often go to a folder nobody has made yet (C:\Windows\Logs\Software\Vendor).
#pragma once

// Makes the folder and each missing folder above it (the root of a drive or share is never
// made). 0 when the folder exists afterwards, also when it existed already; otherwise the error
// that kept it out: ERROR_FILE_EXISTS when a file stands in its place.
unsigned long CreateFolderLevels(const wchar_t* folder);

// What would keep CreateFolderLevels from making the folder, found without making anything
// (the checker's plan): 0 when it exists or no file stands in its way; ERROR_FILE_EXISTS when
// a file stands in its place, ERROR_PATH_NOT_FOUND when one stands in a level above or no
// level of the path exists at all (a drive that is not there). Rights are not judged.
unsigned long FolderLevelsObstacle(const wchar_t* folder);

// Makes the folder a file's path names, with its levels (nothing for a bare file name).
void CreateFolderOfFile(const wchar_t* path);

bool IsPathSeparator(wchar_t c);
// Whether the path names a folder that exists.
bool IsFolderPath(const wchar_t* path);

// The folder part of a file's path into folder (MAX_PATH characters). False when it does not
// fit or the path names no folder.
bool FolderOfPath(const wchar_t* path, wchar_t* folder);
