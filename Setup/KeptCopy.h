// The suite's kept copy: Setup.exe, its settings file and the files the undo commands need
// from the setup folder, in a folder of the suite's own, so that the uninstall works once the
// original setup folder is gone. A per-machine copy lies under the all-users application data
// folder, where anyone may make folders first: the folder is made by the run, writable only by
// Administrators and SYSTEM, or an existing one is used only when they own it and nobody else
// may write it. A per-user copy lies under the user's local application data folder.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr size_t kKeptNameCapacity = MAX_PATH;
// The name the settings file the run read has in the kept copy.
constexpr wchar_t kKeptSettingsName[] = L"setup.ini";

// The descriptor of a per-machine kept folder, in self-relative form: owned by the
// Administrators group, its list protected from what the parent folder passes on, full control
// to Administrators and SYSTEM and read and execute to Users, all inherited by what is made in
// it. False when the buffer is too small (size receives what was written).
bool BuildKeptFolderDescriptor(void* buffer, DWORD capacity, DWORD* size);

// Whether a folder of that descriptor may hold a per-machine kept copy: its owner is the
// Administrators group or SYSTEM, it has a list (a null list gives everyone everything), and
// no entry of the list lets anyone else write, delete, or change the list or the owner.
bool IsTrustedFolderDescriptor(const void* descriptor);

// The first name the suite's kept folder is given: "<application data>\<caption> <code>",
// under the all-users folder or the user's local one (MAX_PATH). False when it cannot be had.
bool KeptFolderName(bool perMachine, const wchar_t* suiteCode, wchar_t* path);

class KeptCopy {
public:
    KeptCopy();
    KeptCopy(const KeptCopy&) = delete;
    KeptCopy& operator=(const KeptCopy&) = delete;

    // Makes the kept folder of the suite: "<application data>\<caption> <code>", or the same
    // name with ".2" to ".9" when that one is the folder the entry names now (avoid; the
    // entry's copy stays whole until the new one is registered) or exists and cannot be
    // trusted. Logged; false when no folder could be had.
    bool MakeFolder(bool perMachine, bool windows9x, const wchar_t* suiteCode,
                    const wchar_t* avoid);
    // Copies the source into the folder under the name, made new. Logged; false when it could
    // not be kept.
    bool KeepFile(const wchar_t* source, const wchar_t* name);
    // The folder, without a trailing backslash; empty before MakeFolder succeeded.
    const wchar_t* Folder() const { return folder_; }
    // Removes what this run kept, and the folder when it made it (the registration failed).
    void Discard();

private:
    bool TakeFolder(const wchar_t* path, bool perMachine, bool windows9x);

    wchar_t folder_[MAX_PATH];
    bool made_;
};

// Removes the files of a kept folder (it holds no folders) and the folder itself. False when
// anything is left.
bool RemoveKeptFolder(const wchar_t* folder);
