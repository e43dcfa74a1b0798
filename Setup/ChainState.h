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
};

// What the suspended run knew of a package it completed, as the registry keeps it.
struct ChainRecord {
    unsigned long installResult;
    unsigned char installedByThisRun;
    unsigned char installRan;
    unsigned char restartAsked;
    unsigned char unused;
};

class ChainState {
public:
    ChainState();
    ChainState(const ChainState&) = delete;
    ChainState& operator=(const ChainState&) = delete;

    // Looks for this setup's suspended chain: the same settings file, with the same content,
    // in the same setup folder. One that no longer matches is removed, and logged unless
    // quiet (the checker reads without a word and changes nothing: then keep is true).
    ChainStart ReadChainState(bool keep);
    // The packages the suspended run completed are marked so, with what it knew of them.
    void MarkCompletedPackages(PackageList& packages) const;
    // After a suspension: what the next run needs, and the key that the restart removes.
    bool SaveChainState(const PackageList& packages);
    // The chain ended, succeeded or failed.
    void RemoveChainState();
    // The package the chain goes on with (its place in the list), once read.
    int NextPackage() const { return next_; }

private:
    bool NameChainKey();

    HKEY root_;
    wchar_t keyPath_[MAX_PATH];
    unsigned long long content_;
    int next_;
    ChainRecord records_[kPackageListCapacity];
};

// Whether a security identifier is the local system account's (S-1-5-18), which never logs on.
bool IsSystemAccountSid(const void* sid);

// What RunOnce runs whole, with the terminating zero: a longer command is not registered
// rather than cut.
constexpr size_t kChainCommandCapacity = 260;

// The command that goes on with the chain at the next logon: Setup.exe's full path and the
// arguments it was given. Empty (and logged) when the run is the system account's, which
// never logs on, or when it is longer than a RunOnce value runs.
void ChainResumeCommand(wchar_t* command /* kChainCommandCapacity */);
