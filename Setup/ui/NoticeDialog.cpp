/*
 * Asks in a modal dialog whether to go on, and returns the id of the button chosen. Show runs the
 * template for the language spoken; NoticeDialogProc fills in its texts when it opens and ends it
 * on OK or Cancel.
 */
#include "NoticeDialog.h"

#include "../base/SetupTexts.h"
#include "../base/ShownTexts.h"
#include "../base/SystemText.h"
#include "../base/Text.h"
#include "ProgressWindow.h"
#include "SpokenDialog.h"

namespace {

constexpr int kNoticeMessageTextId = 123;
constexpr int kIconId = 106;
constexpr int kOkTextId = 148;
constexpr int kCancelTextId = 106;

}  // namespace

int NoticeDialog::Show() const
{
    return static_cast<int>(DialogBoxParamW(moduleInstance_, SpokenDialogTemplate(kNoticeDialogId),
                                            nullptr, NoticeDialogProc, 0));
}

void FormatNoticeMessage(HINSTANCE module, const wchar_t* productName, wchar_t* message,
                         size_t capacity)
{
    wchar_t messageTemplate[kNoticeTextCapacity];
    LoadShownText(module, kNoticeMessageTextId, messageTemplate, kNoticeTextCapacity);
    // A cut message still tells the user what comes; the bounded format keeps the cut safe.
    FormatText(message, capacity, messageTemplate, productName);
}

INT_PTR CALLBACK NoticeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        // Show passes the procedure no pointer to its object, so the texts and the icon are taken
        // from the running program's module instead of moduleInstance_.
        HINSTANCE module = GetModuleHandleW(nullptr);
        SetWindowTextW(dialog, ShownCaption());
        // The English template already holds its button texts; they are set only for another
        // language or where texts were replaced.
        if (SetsTemplateTexts()) {
            SetShownControlText(module, dialog, IDOK, kOkTextId);
            SetShownControlText(module, dialog, IDCANCEL, kCancelTextId);
        }
        wchar_t text[kNoticeTextCapacity];
        FormatNoticeMessage(module, ProductName(), text, kNoticeTextCapacity);
        SetDlgItemTextW(dialog, kNoticeTextId, text);
        MoveToCenterOfWorkArea(dialog);
        SetFocus(GetDlgItem(dialog, IDOK));
        HICON icon = LoadIconW(module, MAKEINTRESOURCEW(kIconId));
        if (icon != nullptr) {
            SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        }
        ShowWindow(dialog, SW_SHOW);
        SetForegroundWindow(dialog);
        return TRUE;
    }
    case WM_COMMAND: {
        const WORD control = LOWORD(wParam);
        if (control == IDOK || control == IDCANCEL) {
            // A button click has the notification code 0 in the high word, so the whole wParam
            // equals the button's id, such as 2 for Cancel.
            EndDialog(dialog, static_cast<INT_PTR>(wParam));
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}
