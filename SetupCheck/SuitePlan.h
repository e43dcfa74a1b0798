// What a registering setup (SETUP_REGISTER=YES) means on this machine: where its entry and
// kept copy go, the three fields a deployment tool asks for (install command, uninstall
// command, detection rule), and what Setup.exe /Uninstall would do now with each package the
// registered suite recorded.
#pragma once

#include <string>
#include <vector>

struct SuitePackagePlan {
    std::wstring section;
    std::wstring name;
    // "removed" (its undo command would run), "kept" (permanent) or "not present".
    std::wstring verdict;
};

struct SuitePlan {
    bool registers = false;
    bool perMachine = false;
    std::wstring code;
    std::wstring version;
    // The entry's key with its root written out, and the view it is in.
    std::wstring entryKey;
    std::wstring view;
    std::wstring keptFolder;
    std::wstring installCommand;
    std::wstring uninstallCommand;
    std::wstring detection;
    // The suite as registered now, and its removal, newest first.
    bool registered = false;
    std::wstring registeredVersion;
    std::wstring registeredKeptFolder;
    bool recordRead = true;
    std::vector<SuitePackagePlan> uninstall;
};

// administrator: whether the run would have administrator rights (its entry then goes to HKLM).
SuitePlan BuildSuitePlan(bool administrator);
