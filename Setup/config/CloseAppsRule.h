// Which running programs hold the files a package replaces, as its section names them
// (INSTALL_CLOSE_APPS, INSTALL_CLOSE_APPS_IN), and what a silent run does with them
// (SETUP_CLOSE_APPS_SILENT, SETUP_CLOSE_APPS_WAIT).
#pragma once

#include <cstddef>

constexpr size_t kCloseAppsCapacity = 1024;
constexpr size_t kCloseAppsFolderCapacity = 1024;
// A program file name of a list, as the system gives a process's image name.
constexpr size_t kProgramNameCapacity = 260;

struct CloseAppsRule {
    CloseAppsRule();

    bool IsGiven() const { return names[0] != L'\0'; }

    // The names as written: commas or semicolons between them, blanks around each dropped.
    wchar_t names[kCloseAppsCapacity];
    // A folder only processes started from under it count for; environment references not yet
    // expanded. Empty: any folder.
    wchar_t folder[kCloseAppsFolderCapacity];
};

// What the run did with a program it found running before a package's command.
enum class ClosedAppAction : unsigned char {
    Exited,       // it exited without being asked (the person closed it, or it was done)
    Closed,       // it was asked to close, and did
    Ended,        // it was asked, did not close within the wait, and was ended
    LeftRunning,  // it still ran: the command was not started
};

// What Setup.exe did with one running program, for the result file.
struct ClosedApp {
    unsigned long processId;
    wchar_t image[kProgramNameCapacity];
    ClosedAppAction action;
};
// Programs recorded per package; more are logged, not recorded.
constexpr int kClosedAppCapacity = 16;

// Calls the sink with each name of the list in order (blanks around it dropped, a blank inside
// kept: "My App.exe"), stopping when it returns false. A name longer than a program file name
// can be is given cut, with cut set. False when a sink call was.
bool SplitProgramNames(const wchar_t* names,
                       bool (*sink)(void* context, const wchar_t* name, bool cut), void* context);

// A name that can be the image name of a process: a file name (no folder, no wildcard, none of
// the characters a file name cannot hold) ending in ".exe".
bool IsProgramFileName(const wchar_t* name);

// Explorer is the user's desktop: it is never asked to close and never ended, listed or not.
bool IsNeverClosed(const wchar_t* name);

// Whether the list names that image name (compared without regard to case).
bool IsProgramListed(const wchar_t* names, const wchar_t* image);

// What a silent run does when listed programs are running.
enum class CloseAppsSilent : unsigned char {
    Refuse,  // the package is not started
    Wait,    // wait for them to exit by themselves, then as Refuse
    Close,   // ask them to close, wait, then end those still running
};

// The wait of WAIT and CLOSE when SETUP_CLOSE_APPS_WAIT is not set or not a number of 1 to
// kCloseAppsWaitLimit seconds.
constexpr unsigned int kCloseAppsWaitDefault = 60;
constexpr unsigned int kCloseAppsWaitLimit = 3600;

// SETUP_CLOSE_APPS_SILENT: REFUSE (also for a missing or unknown word), WAIT or CLOSE.
CloseAppsSilent ReadCloseAppsSilent();
// SETUP_CLOSE_APPS_WAIT in seconds.
unsigned int ReadCloseAppsWaitSeconds();
// "REFUSE", "WAIT" or "CLOSE".
const wchar_t* CloseAppsSilentWord(CloseAppsSilent mode);
