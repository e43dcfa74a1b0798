/*
 * Shows a modal window that lists the running programs holding a package's files, and ends it once
 * a look finds none of them. ShowCloseAppsDialog publishes the module and the caller's state
 * through g_context, from which the dialog procedure and its helpers reach both. The half-second
 * timer and the Retry button both go through Look, which has the state search again and refills
 * the list box only after a change. Close them asks the programs to close and starts a wait
 * counted in ticks, which a later timer tick ends if programs still run. The state belongs to the
 * caller, so what was asked can still be read after the window is gone.
 */
#include "CloseAppsDialog.h"

#include "../base/SetupTexts.h"
#include "../base/ShownTexts.h"
#include "../base/SystemText.h"
#include "../base/Text.h"
#include "../config/Package.h"
#include "ProgressWindow.h"
#include "SpokenDialog.h"

namespace {

constexpr int kIconId = 106;
constexpr int kInstallMessageTextId = 140;
constexpr int kRemovalMessageTextId = 141;
constexpr int kCloseButtonTextId = 142;
constexpr int kRetryButtonTextId = 143;
constexpr int kCancelButtonTextId = 144;
constexpr int kClosingTextId = 145;
constexpr int kDidNotCloseTextId = 146;
constexpr int kStillRunningTextId = 147;
constexpr size_t kTextCapacity = 1024;
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerInterval = 500;

struct DialogContext {
    HINSTANCE module;
    CloseAppsDialogState* state;
};

// Null while no dialog of this kind is up; the dialog procedure then leaves every message alone.
DialogContext* g_context = nullptr;

// Empties the box before adding the titles, so a selection in it does not survive; Look therefore
// calls this only when the programs have changed.
void FillList(HWND dialog, const RunningPrograms& programs)
{
    HWND list = GetDlgItem(dialog, kCloseAppsListId);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < programs.Count(); ++i) {
        wchar_t title[kProgramTitleCapacity];
        ProgramTitle(programs.At(i), title, kProgramTitleCapacity);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title));
    }
}

// True when the dialog ended: nothing runs any more.
bool Look(HWND dialog)
{
    CloseAppsDialogState& state = *g_context->state;
    if (state.Refresh()) {
        FillList(dialog, state.Programs());
    }
    // Tested on each look, not only after a change: if Initialize already found nothing, that
    // change is used up, and the first tick must still end the dialog.
    if (state.Programs().Count() == 0) {
        KillTimer(dialog, kTimerId);
        EndDialog(dialog, static_cast<INT_PTR>(CloseAppsAnswer::Clear));
        return true;
    }
    return false;
}

// Ends the wait without ending the dialog. With closing false the timer no longer tests the
// deadline, so the status text is set once per wait and not on every tick.
void EndClosing(HWND dialog, int textId)
{
    CloseAppsDialogState& state = *g_context->state;
    state.closing = false;
    EnableWindow(GetDlgItem(dialog, kCloseAppsCloseId), TRUE);
    EnableWindow(GetDlgItem(dialog, kCloseAppsRetryId), TRUE);
    SetShownControlText(g_context->module, dialog, kCloseAppsStatusId, textId);
}

void Initialize(HWND dialog)
{
    CloseAppsDialogState& state = *g_context->state;
    HINSTANCE module = g_context->module;
    SetWindowTextW(dialog, ShownCaption());
    wchar_t text[kTextCapacity];
    wchar_t message[kTextCapacity];
    // The text loaded is a format; the package's name is put into it below.
    LoadShownText(module, state.Removal() ? kRemovalMessageTextId : kInstallMessageTextId, text,
                  kTextCapacity);
    FormatText(message, kTextCapacity, text, state.Of().name);
    SetDlgItemTextW(dialog, kCloseAppsMessageId, message);
    SetShownControlText(g_context->module, dialog, kCloseAppsCloseId, kCloseButtonTextId);
    SetShownControlText(g_context->module, dialog, kCloseAppsRetryId, kRetryButtonTextId);
    SetShownControlText(g_context->module, dialog, IDCANCEL, kCancelButtonTextId);
    SetDlgItemTextW(dialog, kCloseAppsStatusId, L"");
    // The result can be ignored because the list is filled in any case; the call records the
    // process ids that later looks compare with.
    state.Refresh();
    FillList(dialog, state.Programs());
    MoveToCenterOfWorkArea(dialog);
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(kIconId));
    if (icon != nullptr) {
        SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    }
    SetFocus(GetDlgItem(dialog, kCloseAppsCloseId));
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    // Without a timer procedure the ticks arrive as WM_TIMER in the dialog procedure, the first
    // one about half a second from now.
    SetTimer(dialog, kTimerId, kTimerInterval, nullptr);
}

}  // namespace

// Only a reference to the package is kept, so the package must outlive the state. No program is
// looked for before the first Refresh.
CloseAppsDialogState::CloseAppsDialogState(const Package& package, bool removal,
                                           unsigned int waitSeconds)
    : package_(package), removal_(removal), waitSeconds_(waitSeconds)
{
}

// Compares process ids place by place with those of the last call, so the same programs in another
// order also count as a change. With 400 and 812 shown and 400 and 900 found, the second place
// differs. shownCount_ starts at -1, so the first call reports a change even when nothing runs.
bool CloseAppsDialogState::Refresh()
{
    programs_.Find(package_.closeApps, package_.detect);
    bool changed = programs_.Count() != shownCount_;
    // Different counts skip this loop altogether, which keeps it from reading entries of shown_
    // that were never filled.
    for (int i = 0; !changed && i < programs_.Count(); ++i) {
        changed = programs_.At(i).processId != shown_[i];
    }
    shownCount_ = programs_.Count();
    for (int i = 0; i < programs_.Count(); ++i) {
        shown_[i] = programs_.At(i).processId;
    }
    return changed;
}

// Works on the list of the last Refresh and does not search again itself.
void CloseAppsDialogState::AskAll()
{
    for (int i = 0; i < programs_.Count(); ++i) {
        const RunningProgram& program = programs_.At(i);
        // A service's process and one that cannot be opened are never asked.
        if (!program.opened || program.service) {
            continue;
        }
        AskProgramToClose(program);
        // A program is asked again at each press but noted once. The notes gather over all
        // presses; when asked_ is full, a further program is still asked but no longer noted.
        if (!WasAsked(program.processId) && askedCount_ < kRunningProgramCapacity) {
            asked_[askedCount_++] = program.processId;
        }
    }
}

// Also true for a process that has ended since, because notes are not removed.
bool CloseAppsDialogState::WasAsked(DWORD processId) const
{
    for (int i = 0; i < askedCount_; ++i) {
        if (asked_[i] == processId) {
            return true;
        }
    }
    return false;
}

CloseAppsAnswer ShowCloseAppsDialog(HINSTANCE moduleInstance, CloseAppsDialogState& state)
{
    DialogContext context = {moduleInstance, &state};
    // The former context is put back afterwards, so a dialog opened while another is up leaves the
    // outer one with its own state. The local context lives long enough because DialogBoxParamW
    // returns only when the dialog has ended.
    DialogContext* outer = g_context;
    g_context = &context;
    const INT_PTR answer =
        DialogBoxParamW(moduleInstance, SpokenDialogTemplate(kCloseAppsDialogId), nullptr,
                        CloseAppsDialogProc, 0);
    g_context = outer;
    // DialogBoxParamW gives 0 or -1 when it fails; these, like any other value but the two
    // answers, become NotShown.
    if (answer == static_cast<INT_PTR>(CloseAppsAnswer::Clear) ||
        answer == static_cast<INT_PTR>(CloseAppsAnswer::Cancelled)) {
        return static_cast<CloseAppsAnswer>(answer);
    }
    return CloseAppsAnswer::NotShown;
}

INT_PTR CALLBACK CloseAppsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (g_context == nullptr) {
        return FALSE;
    }
    CloseAppsDialogState& state = *g_context->state;
    switch (message) {
    case WM_INITDIALOG:
        Initialize(dialog);
        // FALSE keeps the focus on the button Initialize chose; TRUE would let the system set it.
        return FALSE;
    case WM_TIMER:
        // Look comes first, so programs that closed just in time end the dialog instead of being
        // reported as still open. The signed difference survives the wrap of the tick count: a 10
        // second wait begun at 0xFFFFFF00 ends at 0x2610, and at 0xFFFFFFF0 the difference is
        // still negative.
        if (wParam == kTimerId && !Look(dialog) && state.closing &&
            static_cast<LONG>(GetTickCount() - state.closingEnds) >= 0) {
            // Offered again: a program that will not close is the person's to close.
            EndClosing(dialog, kDidNotCloseTextId);
        }
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kCloseAppsCloseId: {
            state.AskAll();
            state.closing = true;
            state.closingEnds = GetTickCount() + state.WaitSeconds() * 1000;
            // Both buttons stay off until EndClosing, so a second press cannot restart the wait;
            // Cancel stays usable throughout.
            EnableWindow(GetDlgItem(dialog, kCloseAppsCloseId), FALSE);
            EnableWindow(GetDlgItem(dialog, kCloseAppsRetryId), FALSE);
            wchar_t text[kTextCapacity];
            wchar_t status[kTextCapacity];
            LoadShownText(g_context->module, kClosingTextId, text, kTextCapacity);
            FormatText(status, kTextCapacity, text, state.WaitSeconds());
            SetDlgItemTextW(dialog, kCloseAppsStatusId, status);
            return TRUE;
        }
        case kCloseAppsRetryId:
            if (!Look(dialog)) {
                SetShownControlText(g_context->module, dialog, kCloseAppsStatusId, kStillRunningTextId);
            }
            return TRUE;
        case IDCANCEL:
            KillTimer(dialog, kTimerId);
            EndDialog(dialog, static_cast<INT_PTR>(CloseAppsAnswer::Cancelled));
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}
