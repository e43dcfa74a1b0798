// Folders made with every level that is missing: a log or a result on a fresh machine often
// goes to a folder nobody has made yet (C:\Windows\Logs\Software\Vendor).
#pragma once

// Makes the folder and each missing folder above it. True when the folder exists afterwards
// (also when it existed already). The root of a drive or share is never made.
bool CreateFolderLevels(const wchar_t* folder);

// The folder part of a file's path into folder (MAX_PATH characters). False when it does not
// fit or the path names no folder.
bool FolderOfPath(const wchar_t* path, wchar_t* folder);
