// A chain suspended for a restart (INSTALL_RESTART_BEFORE_NEXT) and the run that goes on
// after it. What the next run needs is kept in the registry, which a restart keeps: under
// HKLM when the run may write there, else under HKCU, in a key of the setup's own named
// after its settings file. A volatile key beside it vanishes with the restart, and only
// with a real one (a shut-down with fast startup keeps the kernel's session and so the key):
// a run started again while it is there has been started before the restart.
#pragma once

#include <windows.h>

#include "config/PackageList.h"

enum class ChainStart {
    Fresh,         // no chain of this setup waits
    NotRestarted,  // the suspended chain waits for a restart that has not happened
    Resumed,       // the machine restarted: the chain goes on
    // A state of this setup was found, but the settings file cannot be read to tell whether
    // it is still the one the chain was suspended with: the state is left as it is.
    SettingsUnreadable,
};

// What the suspended run knew of a package it completed, as the registry keeps it.
struct ChainRecord {
    unsigned long installResult;
    unsigned char installedByThisRun;
    unsigned char installRan;
    unsigned char restartAsked;
    unsigned char unused;
};

// The RunOnce value that goes on with one chain: the caption and the chain's own name, so
// that the suspended chains of two setups each go on at the next logon.
constexpr size_t kChainValueNameCapacity = 256 + 20;

class ChainState {
public:
    ChainState();
    ChainState(const ChainState&) = delete;
    ChainState& operator=(const ChainState&) = delete;

    // Looks for this setup's suspended chain: the same settings file, with the same content,
    // in the same setup folder, every value as this program writes it, and not ended. One
    // that is none of these is removed, and logged unless quiet (the checker reads without a
    // word and changes nothing: then keep is true).
    ChainStart ReadChainState(bool keep);
    // The packages the suspended run completed are marked so, with what it knew of them;
    // with waiting, the others as waiting for the restart (a run refused before it).
    void MarkCompletedPackages(PackageList& packages, bool waiting = false) const;
    // After a suspension: what the next run needs, and the key that the restart removes. On
    // false the cause is logged and nothing of the chain is left.
    bool SaveChainState(const PackageList& packages);
    // The chain ended, succeeded or failed: the state is marked ended first, then removed,
    // and the chain's RunOnce value with it; what fails is logged.
    void RemoveChainState();
    // The package the chain goes on with (its place in the list), once read.
    int NextPackage() const { return next_; }
    // Why the settings file could not be read (SettingsUnreadable).
    DWORD ReadError() const { return readError_; }
    // The name of the chain's RunOnce value, once read or saved; empty before.
    const wchar_t* RunOnceName() const { return runOnceName_; }
    // The chain's key (under HKLM or HKCU, as saved), once read or saved; empty before.
    const wchar_t* KeyPath() const { return keyPath_; }

private:
    bool NameChainKey();
    const wchar_t* CheckStoredChain(HKEY key);
    bool IsEnded(HKEY key) const;
    bool MarkEnded();
    void RemoveKey(HKEY root, bool logged);

    HKEY root_;
    wchar_t keyPath_[MAX_PATH];
    // The key's last part: the hash of the settings file's path and the setup folder.
    wchar_t keyName_[20];
    wchar_t runOnceName_[kChainValueNameCapacity];
    unsigned long long content_;
    // When the state was saved: the one that a mark of its end names.
    unsigned long long id_;
    int next_;
    DWORD readError_;
    ChainRecord records_[kPackageListCapacity];
};

// Whether a security identifier is the local system account's (S-1-5-18), which never logs on.
bool IsSystemAccountSid(const void* sid);

// Deletes a registry key with every key below it (at most eight levels, as deep as no setup
// writes); ERROR_SUCCESS, ERROR_FILE_NOT_FOUND when there was none, or the first error.
LONG DeleteRegistryTree(HKEY parent, const wchar_t* path);

// What RunOnce runs whole, with the terminating zero: a longer command is not registered
// rather than cut.
constexpr size_t kChainCommandCapacity = 260;

// The command that goes on with the chain at the next logon: Setup.exe's full path and the
// arguments it was given. Empty (and logged) when the run is the system account's, which
// never logs on, or when it is longer than a RunOnce value runs.
void ChainResumeCommand(wchar_t* command /* kChainCommandCapacity */);
