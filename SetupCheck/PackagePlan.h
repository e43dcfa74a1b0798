// One package as the run would take it on this machine: its commands and files, its pins and
// codes, its verdict and the lines the run would log for it.
#pragma once

#include <windows.h>

#include "PinPlan.h"

#include <string>
#include <vector>

class ProgressWindow;
class SetupOptions;
struct Package;

enum class Verdict { Runs, Reinstalls, Skipped, FailsIgnored, FailsAborts, NotRun };

// One place a file rule looks, as the run looks there: its view ("64-bit folders",
// "32-bit folders", or empty where there is one) and the file's path, empty when the path
// cannot be expanded within 259 characters.
struct DetectionPlace {
    std::wstring view;
    std::wstring path;
};

struct PackagePlan {
    std::wstring section;
    std::wstring name;
    Verdict verdict = Verdict::NotRun;
    std::wstring installCommand;  // as the run would log it; empty when it cannot be built
    std::wstring undoCommand;     // empty without an undo command
    // The files the commands start (a program) or open (a Windows Installer package), as the
    // platform finds them; empty when none is found.
    std::wstring installFile;
    std::wstring undoFile;
    // The undo program is named by an absolute path that does not exist now: the install
    // usually writes it. undoCommand and undoFile are then those of the rollback once it does.
    bool undoFileLater = false;
    // INSTALL_SHA256 and INSTALL_UNDO_SHA256 as the run would check them now.
    PinPlan installPin;
    PinPlan undoPin;
    // The exit codes that count as success and as success that needs a restart, the shared
    // 0 and 3010 included; ownCodes when the package lists codes of its own.
    std::vector<unsigned long> successCodes;
    std::vector<unsigned long> restartCodes;
    bool ownCodes = false;
    // Why the package fails, when it does: the key at fault, and whether the cause is this
    // machine's state rather than the settings.
    std::wstring failure;
    std::wstring failureKey;
    bool failureIsMachineState = false;
    std::vector<std::wstring> log;  // the lines the run would log for this package
    // INSTALL_DETECT_*: whether the rules find the package installed now, and where.
    bool detectionGiven = false;
    bool detectedNow = false;
    std::wstring detectedBy;
    bool detectAfter = false;
    std::vector<DetectionPlace> detectFiles;  // INSTALL_DETECT_FILE, in the order looked in
    // INSTALL_RESTART_BEFORE_NEXT: a restart it asks for suspends the chain after it.
    bool restartBeforeNext = false;
};

const wchar_t* VerdictText(Verdict verdict);

// The package's commands and the files they start, as the run would make them.
PackagePlan DescribePackage(const Package& package, const std::wstring& section);

// The package through the run's own sequence by itself, so that its verdict and its lines are
// the run's; only the start of its program is left out. False when memory ran out.
bool PlanPackageRun(SetupOptions& options, ProgressWindow& window, const Package& package,
                    PackagePlan& entry, bool& installedByThisRun);
