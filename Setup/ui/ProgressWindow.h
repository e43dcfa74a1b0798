// The small modeless window that stands on the screen while the packages run.
#pragma once

#include <windows.h>

#include "../base/Holders.h"
#include "../base/SystemHeap.h"

constexpr size_t kProgressCaptionCapacity = 256;

constexpr int kProgressDialogId = 102;
constexpr int kProgressBarId = 1001;
constexpr int kStatusTextId = 1002;

class ProgressWindow : public HeapAllocated {
public:
    ProgressWindow();
    virtual ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    bool Create(HINSTANCE moduleInstance, HWND parentWindow, const wchar_t* caption);
    bool Destroy();

    // The installation sequence and the rollback drive the window through these; a test
    // records them instead.
    virtual void SetRange(int count);
    virtual void Step(int amount);
    // 0 before Create has finished, 2 once cancelled (nothing shown), 1 when set.
    virtual int SetText(const wchar_t* text);
    virtual bool IsCancelled() const;
    // Shows (SW_SHOW) or hides (SW_HIDE) the window.
    virtual void ShowState(int showCommand);

    void RequestCancel();
    void DrainDialogMessages();

    HWND Window() const { return window_; }
    const wchar_t* Caption() const { return caption_; }
    int Range() const { return range_; }
    int Position() const { return position_; }

private:
    HINSTANCE moduleInstance_;
    HWND window_;
    HWND parentWindow_;
    wchar_t caption_[kProgressCaptionCapacity];
    bool created_;
    bool cancelled_;
    int range_;
    int position_;
    // The progress bar's class lives in this library; it stays loaded while a window may use it.
    LibraryHolder commonControls_;
};

INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The position and size that centre the window in the work area; false when the window's
// rectangle cannot be read.
bool CenterInWorkArea(HWND window, int& x, int& y, int& width, int& height);

// Moves the window there, keeping its size; it stays put when its rectangle cannot be read.
void MoveToCenterOfWorkArea(HWND window);

// The same rule on given rectangles, for a window rect and a work area.
void CenterRectInArea(const RECT& windowRect, const RECT& workArea, int& x, int& y, int& width,
                      int& height);
