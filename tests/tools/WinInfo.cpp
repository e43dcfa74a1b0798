// Lists the top-level windows of a caption and their controls, with screen rectangles,
// visibility and texts, one line each (UTF-8). Tests use it to find where to click and what
// a window shows; Windows screen coordinates are the X root coordinates under Xvfb.
//
//   window <handle> visible=<0|1> rect=<l>,<t>,<r>,<b> class=<name> focus=<id> close=<x>,<y>
//          answers=<0|1> exstyle=0x<hex>
//
// focus is the control number of the window's thread's keyboard focus (0 when none or when
// it is not a control of this window); close is the middle of the close box, drawn by Wine
// itself at the right end of the caption (0,0 without a system menu); answers is whether the
// window's thread took a message within ten seconds; its controls are read after that answer;
// exstyle is its extended style (WS_EX_LAYOUTRTL, 0x00400000, marks a mirrored window).
//   control <handle> id=<n> visible=<0|1> enabled=<0|1> rect=<l>,<t>,<r>,<b> class=<name>
//           text=<text>
//
// A list box's text is its items, each followed by "|".
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

const wchar_t* g_caption = nullptr;

void Print(const wchar_t* text)
{
    static char utf8[8192];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), nullptr, nullptr);
    std::fputs(utf8, stdout);
}

void Escape(const wchar_t* in, wchar_t* out, size_t capacity)
{
    size_t j = 0;
    for (size_t i = 0; in[i] != L'\0' && j + 3 < capacity; ++i) {
        if (in[i] == L'\r') {
            out[j++] = L'\\';
            out[j++] = L'r';
        } else if (in[i] == L'\n') {
            out[j++] = L'\\';
            out[j++] = L'n';
        } else if (in[i] == L'\\') {
            out[j++] = L'\\';
            out[j++] = L'\\';
        } else {
            out[j++] = in[i];
        }
    }
    out[j] = L'\0';
}

BOOL CALLBACK ListControl(HWND control, LPARAM)
{
    wchar_t className[128];
    wchar_t text[2048];
    wchar_t escaped[4096];
    wchar_t line[8192];
    GetClassNameW(control, className, 128);
    GetWindowTextW(control, text, 2048);
    if (lstrcmpiW(className, L"ListBox") == 0) {
        size_t length = 0;
        text[0] = L'\0';
        const LRESULT count = SendMessageW(control, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t item[512];
            const LRESULT itemLength = SendMessageW(control, LB_GETTEXTLEN, i, 0);
            if (itemLength < 0 || itemLength >= 512 || length + itemLength + 2 >= 2048) {
                break;
            }
            SendMessageW(control, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item));
            item[itemLength] = L'\0';
            std::wcscpy(text + length, item);
            length += itemLength;
            text[length++] = L'|';
            text[length] = L'\0';
        }
    }
    Escape(text, escaped, 4096);
    RECT r;
    GetWindowRect(control, &r);
    _snwprintf(line, 8192, L"control %p id=%d visible=%d enabled=%d rect=%ld,%ld,%ld,%ld class=%s "
               L"text=%s\n",
               static_cast<void*>(control), GetDlgCtrlID(control), IsWindowVisible(control) ? 1 : 0,
               IsWindowEnabled(control) ? 1 : 0, r.left, r.top, r.right, r.bottom, className, escaped);
    line[8191] = L'\0';
    Print(line);
    return TRUE;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM)
{
    wchar_t text[512];
    GetWindowTextW(window, text, 512);
    if (std::wcscmp(text, g_caption) != 0) {
        return TRUE;
    }
    wchar_t className[128];
    GetClassNameW(window, className, 128);
    RECT r;
    GetWindowRect(window, &r);
    GUITHREADINFO thread = {};
    thread.cbSize = sizeof(thread);
    int focus = 0;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) &&
        thread.hwndFocus != nullptr && GetParent(thread.hwndFocus) == window) {
        focus = GetDlgCtrlID(thread.hwndFocus);
    }
    long closeX = 0;
    long closeY = 0;
    if ((GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU) != 0) {
        const int frameX = GetSystemMetrics(SM_CXDLGFRAME);
        const int frameY = GetSystemMetrics(SM_CYDLGFRAME);
        closeX = r.right - frameX - GetSystemMetrics(SM_CXSIZE) / 2 - 1;
        closeY = r.top + frameY + GetSystemMetrics(SM_CYCAPTION) / 2;
    }
    DWORD_PTR answer = 0;
    const bool answers =
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer) != 0;
    wchar_t line[1024];
    _snwprintf(line, 1024,
               L"window %p visible=%d rect=%ld,%ld,%ld,%ld class=%s focus=%d close=%ld,%ld "
               L"answers=%d exstyle=0x%08lx\n",
               static_cast<void*>(window), IsWindowVisible(window) ? 1 : 0, r.left, r.top, r.right,
               r.bottom, className, focus, closeX, closeY, answers ? 1 : 0,
               static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE)));
    line[1023] = L'\0';
    Print(line);
    EnumChildWindows(window, ListControl, 0);
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: WinInfo CAPTION\n", stderr);
        return 2;
    }
    g_caption = argv[1];
    EnumWindows(ListWindow, 0);
    RECT work;
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        std::printf("workarea %ld,%ld,%ld,%ld\n", work.left, work.top, work.right, work.bottom);
    }
    return 0;
}
