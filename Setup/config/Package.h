// One installation package, read from its section of the settings file.
#pragma once

#include "CloseAppsRule.h"
#include "DetectionRule.h"
#include "ExitCodeList.h"
#include "FilePin.h"

#include <cstddef>

constexpr size_t kPackageNameCapacity = 256;
constexpr size_t kProductCodeCapacity = 39;
constexpr size_t kCommandTextCapacity = 1024;
constexpr size_t kMinimalVersionCapacity = 20;

struct Package;

// Decides whether a package that upgrades a system component must run.
using ComponentProbe = bool (*)(const Package& package);

// What the run did with a package, for those who read its outcome.
enum class PackageOutcome {
    NotRun,
    Skipped,
    Installed,
    Reinstalled,
    Failed,
    FailureIgnored,
    RolledBack,
    RollbackFailed,
    WaitingForRestart,       // not run: the chain was suspended for a restart before it
    InstalledBeforeRestart,  // completed by the run that suspended the chain
    // Outcomes of the suite's uninstall.
    Removed,
    NotPresent,     // its detection no longer finds it: nothing to remove
    Kept,           // INSTALL_PERMANENT=YES
    RemovalFailed,
};

struct Package {
    Package();

    // Fills the package from the section of that name. False unless PRODUCT_NAME and
    // INSTALL_CMD are present, or when a command-line override for it does not fit.
    bool ReadPackage(const wchar_t* sectionName);

    // The section the package was read from (a longer name is cut here; the package itself
    // is always read from its whole name).
    wchar_t section[kPackageNameCapacity];
    wchar_t name[kPackageNameCapacity];
    wchar_t productCode[kProductCodeCapacity];
    wchar_t reinstallArguments[kCommandTextCapacity];
    wchar_t installCommand[kCommandTextCapacity];
    wchar_t installArguments[kCommandTextCapacity];
    wchar_t undoCommand[kCommandTextCapacity];
    wchar_t undoArguments[kCommandTextCapacity];
    bool win32Only;
    bool allowedOnTabletPc;
    bool alreadyInstalled;
    bool reinstallIfExists;
    bool ignoreFailure;
    bool hasUndo;
    bool installedByThisRun;
    bool hideWrapper;
    // INSTALL_RESTART_BEFORE_NEXT=YES: a restart it asks for suspends the chain after it.
    bool restartBeforeNext;
    // Completed by the run that suspended this setup's chain: not run again.
    bool completedBeforeRestart;
    // INSTALL_PERMANENT=YES: the suite's uninstall keeps it (a shared runtime).
    bool permanent;
    wchar_t upgradeKind[kCommandTextCapacity];
    wchar_t minimalVersion[kMinimalVersionCapacity];
    ComponentProbe probe;
    // ReadPackage refused the package: the /C arguments for it are too long for their field.
    bool overrideRefused;
    // ReadPackage failed for want of this key (PRODUCT_NAME or INSTALL_CMD); null otherwise.
    const wchar_t* missingKey;
    // Exit codes of the package's programs that count as success, and as success that needs
    // a restart, besides 0 and 3010; empty when not given or unreadable.
    ExitCodeList successCodes;
    ExitCodeList restartCodes;
    // INSTALL_DETECT_*: how the package is known to be installed, whatever its kind.
    DetectionRule detect;
    // Which registry view the rule was met in when the catalogue was read (0: none, 32, 64;
    // 1: the only view of 32-bit Windows, or a rule of a file alone).
    int detectedView;
    // INSTALL_SHA256 pins the file the install and reinstall commands run, INSTALL_UNDO_SHA256
    // the undo program's.
    FilePin installPin;
    FilePin undoPin;

    // INSTALL_CLOSE_APPS, INSTALL_CLOSE_APPS_IN: the programs that must not run while its
    // commands do.
    CloseAppsRule closeApps;
    // What was done with those found running, before its commands, in order.
    ClosedApp closedApps[kClosedAppCapacity];
    int closedAppCount;
    // Its last command was not started, because programs of closeApps still ran (or the
    // person at the machine cancelled).
    bool heldBackByApps;

    PackageOutcome outcome;
    // The install (or reinstall) command's and the undo command's result: the program's exit
    // code, or the error with which it could not be run. Every value is a real exit code
    // (4294967295 too), so whether the command ran is told apart.
    unsigned long installResult;
    unsigned long undoResult;
    bool installRan;
    bool undoRan;
    // One of its commands asked for a restart.
    bool restartAsked;
    // The last command's result is the exit code its program returned, not an error with
    // which the program could not be started or asked.
    bool exitCodeRead;
};
