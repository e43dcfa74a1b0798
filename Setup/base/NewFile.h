// Files the program makes for itself: its log, the result file's next document, their
// temporary names. They often lie in folders that others may write (the temporary folder of
// the system account, a log share), where a name can be planted first: a file, or a link to
// one that a run as SYSTEM would then overwrite. Every such file is made new, never opened
// through a name that exists; a name that exists is passed over for a fresh one.
#pragma once

#include <windows.h>

// Makes "vtsXXXX.tmp" in the folder (as the system's temporary names are made, but new),
// opened with the access and share mode given; path (MAX_PATH) receives its full path.
// INVALID_HANDLE_VALUE when no name could be made new, the last error telling why.
HANDLE CreateNewTemporaryFile(const wchar_t* folder, DWORD access, DWORD share, wchar_t* path);

// Which file a handle has open: volume and file index.
struct FileIdentity {
    bool known;
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
};

// False when the system cannot tell (a file system without file indexes): the identity is then
// unknown, and IsFileAt takes the name as it is, as before.
bool ReadFileIdentity(HANDLE file, FileIdentity& identity);

// Whether the name still names that file. A file made new can still be swapped for another
// under its name once it is closed (by someone who may delete it: anyone under Wine, which
// enforces no rights); a move or delete by that name would then act on the other file, and
// under Wine on the target of a link. Only a name that is still the program's own is moved
// or deleted.
bool IsFileAt(const wchar_t* path, const FileIdentity& identity);

// Renames the file a handle has open (with DELETE access) to the target, replacing a file
// there: the file itself takes the name, whatever stands under its own name by now.
// ERROR_CALL_NOT_IMPLEMENTED where the system cannot (Windows 9x); otherwise its error.
DWORD RenameOpenFile(HANDLE file, const wchar_t* target);
// Deletes the file a handle has open (with DELETE access) when the handle is closed.
DWORD DiscardOpenFile(HANDLE file);

// Makes "<base>.<process id>.tmp", or "<base>.<process id>-<n>.tmp" when that name is taken,
// beside a file's path. As above otherwise.
HANDLE CreateNewFileBeside(const wchar_t* base, DWORD access, DWORD share, wchar_t* path);
