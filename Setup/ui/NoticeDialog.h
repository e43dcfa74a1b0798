// The start-up notice: a modal question, before anything is installed, whether to go on.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr int kNoticeDialogId = 107;
constexpr int kNoticeTextId = 1004;
constexpr size_t kNoticeTextCapacity = 256;

class NoticeDialog {
public:
    explicit NoticeDialog(HINSTANCE moduleInstance) : moduleInstance_(moduleInstance) {}

    // 1 (IDOK) when the user chose OK, 2 (IDCANCEL) for Cancel, Escape or the close box,
    // -1 when the dialog cannot be shown.
    int Show() const;

private:
    HINSTANCE moduleInstance_;
};

INT_PTR CALLBACK NoticeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Text 123 of the module with the product name in place of its "%s". A name too long for
// the message's 256 characters is cut there; nothing is written past the capacity.
void FormatNoticeMessage(HINSTANCE module, const wchar_t* productName, wchar_t* message,
                         size_t capacity);
