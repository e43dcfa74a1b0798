// The running processes a package's INSTALL_CLOSE_APPS names, found by their image name and,
// with INSTALL_CLOSE_APPS_IN, by the folder they were started from; and what can be done with
// one: ask it to close as a user would, or end it.
#pragma once

#include <windows.h>

#include "../config/CloseAppsRule.h"

struct DetectionRule;

constexpr int kRunningProgramCapacity = 32;
constexpr size_t kProgramTitleCapacity = 256;

struct RunningProgram {
    DWORD processId;
    wchar_t image[kProgramNameCapacity];
    // The run can open the process: wait for it, and end it.
    bool opened;
    // The process runs a service: it is the service's to stop, not the run's to close.
    bool service;
};

class RunningPrograms {
public:
    RunningPrograms() : count_(0), full_(false) {}

    // The processes of the rule running now, this process and Explorer never among them.
    // The folder, when given, is expanded as a file rule's in the views of the package's
    // INSTALL_DETECT_VIEW: a process whose path cannot be read is counted, since it cannot be
    // told apart. The count found.
    int Find(const CloseAppsRule& rule, const DetectionRule& view);

    int Count() const { return count_; }
    const RunningProgram& At(int index) const { return programs_[index]; }
    // More processes matched than the list holds: those after the last are not listed.
    bool IsFull() const { return full_; }
    // Whether the list holds that process.
    bool Holds(DWORD processId) const;

private:
    RunningProgram programs_[kRunningProgramCapacity];
    int count_;
    bool full_;
};

// Whether the process still runs. One that cannot be opened counts as running.
bool IsProgramRunning(const RunningProgram& program);

// Posts WM_CLOSE to each visible top-level window of the process, as a user who clicks its
// close box: the count of windows asked (0: it has no window it can be asked through).
int AskProgramToClose(const RunningProgram& program);

// Ends the process; false when it cannot be (the system's error is the last error).
bool EndProgram(const RunningProgram& program);

// The title of the process's first visible top-level window with one, else its image name.
void ProgramTitle(const RunningProgram& program, wchar_t* title, size_t capacity);

// How the run opens a process it found. The system's OpenProcess; a test gives a stand-in for
// a process the run cannot open (every process can be opened under Wine).
using ProcessOpenFunction = HANDLE (*)(DWORD access, DWORD processId, const wchar_t* image);
void SetProcessOpen(ProcessOpenFunction open);
