// The window that asks the person at the machine to close the programs that hold a package's
// files: it lists them (by window title, else file name) as they run, and offers Close them
// (each asked to close as a user would, then a wait), Retry and Cancel. It never ends a
// process.
#pragma once

#include <windows.h>

#include "../checks/RunningPrograms.h"

struct Package;

constexpr int kCloseAppsDialogId = 108;
constexpr int kCloseAppsMessageId = 1004;
constexpr int kCloseAppsListId = 1201;
constexpr int kCloseAppsStatusId = 1202;
constexpr int kCloseAppsCloseId = 1203;
constexpr int kCloseAppsRetryId = 1204;

enum class CloseAppsAnswer {
    // The dialog's own results, apart from DialogBoxParamW's 0 and -1.
    Clear = 10,      // none of the programs runs any more
    Cancelled = 11,  // the person cancelled
    NotShown = 12,   // the window could not be shown (no desktop)
};

class CloseAppsDialogState {
public:
    CloseAppsDialogState(const Package& package, bool removal, unsigned int waitSeconds);

    const Package& Of() const { return package_; }
    bool Removal() const { return removal_; }
    unsigned int WaitSeconds() const { return waitSeconds_; }

    // Looks again; true when the list shown must change.
    bool Refresh();
    const RunningPrograms& Programs() const { return programs_; }
    // Asks each program listed now to close, and notes it.
    void AskAll();
    bool WasAsked(DWORD processId) const;

    // The wait after Close them: its end in ticks, while one runs.
    bool closing = false;
    DWORD closingEnds = 0;

private:
    const Package& package_;
    bool removal_;
    unsigned int waitSeconds_;
    RunningPrograms programs_;
    DWORD shown_[kRunningProgramCapacity];
    int shownCount_ = -1;
    DWORD asked_[kRunningProgramCapacity];
    int askedCount_ = 0;
};

CloseAppsAnswer ShowCloseAppsDialog(HINSTANCE moduleInstance, CloseAppsDialogState& state);

INT_PTR CALLBACK CloseAppsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
