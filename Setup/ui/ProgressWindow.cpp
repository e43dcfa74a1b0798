/*
 * Keeps a modeless progress window alive without a message loop of its own. The caller moves the
 * bar with SetRange and Step, and each of them drains the thread's waiting messages, which is when
 * the window repaints and a click on Cancel is noticed. Such a click only sets a flag; the caller
 * has to poll IsCancelled, or see SetText return 2, and stop by itself. Messages reach the object
 * through g_progressWindow, set when the dialog is initialized. The centring functions at the end
 * serve the other dialogs too.
 */
#include "ProgressWindow.h"

#include "../base/SystemLibrary.h"
#include "../base/SystemText.h"
#include "../base/Text.h"
#include "SpokenDialog.h"

#include <commctrl.h>

namespace {

constexpr int kCancelTextId = 106;
// "Installing ...": the status before the first package's own.
constexpr int kPreparingTextId = 149;
constexpr int kIconId = 106;

// The window whose dialog was initialized last; the dialog procedure finds it here.
ProgressWindow* g_progressWindow = nullptr;

using InitCommonControlsExFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

}  // namespace

ProgressWindow::ProgressWindow()
    : moduleInstance_(nullptr),
      window_(nullptr),
      parentWindow_(nullptr),
      created_(false),
      cancelled_(false),
      range_(0),
      position_(0)
{
    caption_[0] = L'\0';
}

ProgressWindow::~ProgressWindow()
{
    // The window goes first: commonControls_, which holds the library of the bar's class, is
    // destroyed only after this body.
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

bool ProgressWindow::Create(HINSTANCE moduleInstance, HWND parentWindow, const wchar_t* caption)
{
    // Loaded once and kept through Destroy, so a later Create finds it ready. The class has to be
    // registered before the dialog that contains the bar is created.
    if (!commonControls_.IsLoaded()) {
        commonControls_.Reset(LoadSystemLibrary(L"comctl32.dll"));
    }
    auto initCommonControls = commonControls_.Find<InitCommonControlsExFunction>("InitCommonControlsEx");
    if (initCommonControls != nullptr) {
        INITCOMMONCONTROLSEX classes;
        classes.dwSize = sizeof(classes);
        classes.dwICC = ICC_PROGRESS_CLASS;
        initCommonControls(&classes);
    }
    parentWindow_ = parentWindow;
    moduleInstance_ = moduleInstance;
    CopyText(caption_, kProgressCaptionCapacity, caption);

    if (window_ == nullptr) {
        // The object travels as the lParam of WM_INITDIALOG, which is handled before this call
        // returns; window_ is therefore still null at that moment.
        window_ = CreateDialogParamW(moduleInstance_, SpokenDialogTemplate(kProgressDialogId),
                                     parentWindow_, ProgressDialogProc,
                                     reinterpret_cast<LPARAM>(this));
        if (window_ == nullptr) {
            return false;
        }
        SetWindowTextW(window_, caption_);
        MoveToCenterOfWorkArea(window_);
        SetShownControlText(moduleInstance_, window_, IDCANCEL, kCancelTextId);
        // The status is set only when the template's own text does not serve.
        if (SetsTemplateTexts()) {
            SetShownControlText(moduleInstance_, window_, kStatusTextId, kPreparingTextId);
        }
        SetFocus(GetDlgItem(window_, kProgressBarId));
        ShowWindow(GetDlgItem(window_, IDCANCEL), SW_SHOW);
        SetForegroundWindow(window_);
        ShowWindow(GetDlgItem(window_, kProgressBarId), SW_SHOW);
        HICON icon = LoadIconW(moduleInstance_, MAKEINTRESOURCEW(kIconId));
        if (icon != nullptr) {
            SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        }
        ShowWindow(window_, SW_SHOW);
    }
    // Lets the new window paint before the caller begins work that does not handle messages.
    DrainDialogMessages();
    created_ = true;
    return true;
}

// Puts the object back to its state before Create, except for the caption and the loaded library,
// so that Create can be called again. It also clears the cancel flag: whoever needs IsCancelled
// must read it first.
bool ProgressWindow::Destroy()
{
    if (window_ != nullptr) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
    moduleInstance_ = nullptr;
    parentWindow_ = nullptr;
    created_ = false;
    cancelled_ = false;
    range_ = 0;
    position_ = 0;
    return true;
}

void ProgressWindow::SetRange(int count)
{
    range_ = count;
    position_ = 0;
    HWND bar = GetDlgItem(window_, kProgressBarId);
    SendMessageW(bar, PBM_SETRANGE32, 0, count);
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    DrainDialogMessages();
}

// The bar stops at the end of its range but position_ does not: with a range of 3, two steps of 2
// leave the bar at 3 and position_ at 4.
void ProgressWindow::Step(int amount)
{
    SendMessageW(GetDlgItem(window_, kProgressBarId), PBM_DELTAPOS, static_cast<WPARAM>(amount), 0);
    position_ += amount;
    DrainDialogMessages();
}

// Handles no messages, so a click on Cancel made meanwhile shows in the result only after the next
// drain.
int ProgressWindow::SetText(const wchar_t* text)
{
    if (!created_) {
        return 0;
    }
    if (cancelled_) {
        return 2;
    }
    SetDlgItemTextW(window_, kStatusTextId, text);
    return 1;
}

bool ProgressWindow::IsCancelled() const
{
    return cancelled_;
}

void ProgressWindow::ShowState(int showCommand)
{
    ShowWindow(window_, showCommand);
}

void ProgressWindow::RequestCancel()
{
    cancelled_ = true;
}

// Takes the messages of all the thread's windows, not just this one, and returns when none is
// waiting.
void ProgressWindow::DrainDialogMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // This is what makes Tab, Enter and Escape work in a modeless dialog. A message it handled
        // must not be dispatched a second time.
        if (window_ != nullptr && IsDialogMessageW(window_, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        g_progressWindow = reinterpret_cast<ProgressWindow*>(lParam);
        return TRUE;
    case WM_COMMAND:
        // The whole wParam is compared, so only the notification code 0, a click, counts. The
        // window stays open, since closing it is up to the caller.
        if (wParam == IDCANCEL) {
            if (g_progressWindow != nullptr) {
                g_progressWindow->RequestCancel();
            }
            return TRUE;
        }
        return FALSE;
    case WM_SETCURSOR:
        // Over Cancel the normal pointer stays, as the button can be used while everything else
        // shows the wait cursor.
        if (reinterpret_cast<HWND>(wParam) == GetDlgItem(window, IDCANCEL)) {
            return FALSE;
        }
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        // A dialog gives a message's result through DWLP_MSGRESULT: TRUE here tells the
        // control under the mouse (the bar) not to put its own cursor back.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
    default:
        return FALSE;
    }
}

// Halves the space left over on each axis: a 400 by 200 window in a work area from 0,0 to
// 1920,1040 gets x 760 and y 420. A window wider than the area gets an x left of it and sticks out
// equally on both sides.
void CenterRectInArea(const RECT& windowRect, const RECT& workArea, int& x, int& y, int& width,
                      int& height)
{
    width = windowRect.right - windowRect.left;
    height = windowRect.bottom - windowRect.top;
    x = workArea.left + (workArea.right - width - workArea.left) / 2;
    y = workArea.top + (workArea.bottom - height - workArea.top) / 2;
}

bool CenterInWorkArea(HWND window, int& x, int& y, int& width, int& height)
{
    RECT windowRect;
    if (!GetWindowRect(window, &windowRect)) {
        return false;
    }
    RECT workArea;
    // If the work area cannot be read, the whole primary screen stands in for it.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0)) {
        workArea.left = 0;
        workArea.top = 0;
        workArea.right = GetSystemMetrics(SM_CXSCREEN);
        workArea.bottom = GetSystemMetrics(SM_CYSCREEN);
    }
    CenterRectInArea(windowRect, workArea, x, y, width, height);
    return true;
}

void MoveToCenterOfWorkArea(HWND window)
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (CenterInWorkArea(window, x, y, width, height)) {
        MoveWindow(window, x, y, width, height, TRUE);
    }
}
