// Measures whether every language's texts fit the controls they are shown in. For English and
// each language the program carries, it creates the dialogs that language uses (hidden), takes
// the text each control would show, formatted as the program formats it, and measures it with
// the control's own font as the control draws it: a static text word-wrapped within its client
// rectangle, a button's text on one line within its edge.
//
// One line per text that does not fit, for instance
//   de-DE dialog 202 control 1002 text 102: needs 3 lines, has 2
//   de-DE dialog 207 control 1 text 148: needs 61 pixels, has 53
// then "checked <texts> texts in <languages> languages". With "/all" every text gets a line,
// "fits" or not, with its measurement; "/replace" puts texts that cannot fit in place of two
// (102 and 148, for every language), to see them reported. The exit code is 0 only when every
// text fits.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>

#include "base/LanguageTexts.h"
#include "base/ShownTexts.h"
#include "base/Text.h"
#include "ui/SpokenDialog.h"

namespace {

constexpr size_t kTextCapacity = 1024;
// The names the measured texts are formatted with: long ones, as engineers give them.
constexpr wchar_t kPackageName[] = L"Microsoft .NET Framework 4.8";
constexpr wchar_t kProductName[] = L"Demo Product Suite";
constexpr unsigned kWaitSeconds = 60;

enum class Insert { None, Package, Product, Seconds };

struct ShownText {
    int dialog;  // English's number
    int control;
    int text;
    Insert insert;
};

// The texts of the windows, each in the control that shows it.
const ShownText kWindowTexts[] = {
    {102, 1002, 102, Insert::Package},  {102, 1002, 103, Insert::Package},
    {102, 1002, 127, Insert::Package},  {102, 1002, 133, Insert::Package},
    {102, 1002, 149, Insert::None},     {102, IDCANCEL, 106, Insert::None},
    {107, 1004, 123, Insert::Product},  {107, IDOK, 148, Insert::None},
    {107, IDCANCEL, 106, Insert::None}, {108, 1004, 140, Insert::Product},
    {108, 1004, 141, Insert::Product},  {108, 1202, 145, Insert::Seconds},
    {108, 1202, 146, Insert::None},     {108, 1202, 147, Insert::None},
    {108, 1203, 142, Insert::None},     {108, 1204, 143, Insert::None},
    {108, IDCANCEL, 144, Insert::None},
};
const int kDialogs[] = {102, 107, 108};

void Print(const wchar_t* format, ...)
{
    wchar_t line[2048];
    va_list arguments;
    va_start(arguments, format);
    FormatTextV(line, 2048, format, arguments);
    va_end(arguments);
    static char utf8[8192];
    WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof(utf8), nullptr, nullptr);
    std::fputs(utf8, stdout);
}

INT_PTR CALLBACK QuietDialog(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

bool IsButton(HWND control)
{
    wchar_t className[32];
    GetClassNameW(control, className, 32);
    return lstrcmpiW(className, L"Button") == 0;
}

void TextOf(HINSTANCE module, const ShownText& shown, wchar_t* text)
{
    wchar_t loaded[kTextCapacity];
    LoadShownText(module, shown.text, loaded, kTextCapacity);
    switch (shown.insert) {
    case Insert::None:
        CopyText(text, kTextCapacity, loaded);
        return;
    case Insert::Package:
        FormatText(text, kTextCapacity, loaded, kPackageName);
        return;
    case Insert::Product:
        FormatText(text, kTextCapacity, loaded, kProductName);
        return;
    case Insert::Seconds:
        FormatText(text, kTextCapacity, loaded, kWaitSeconds);
        return;
    }
}

struct Measure {
    bool fits;
    wchar_t verdict[128];
};

// The text as the control draws it: a static text wraps at words within its client rectangle
// (a word wider than it runs over); a button's text stays on one line inside its edge.
Measure MeasureText(HWND control, const wchar_t* text, bool rightToLeft)
{
    Measure m = {};
    RECT client;
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    const UINT reading = rightToLeft ? DT_RTLREADING : 0;
    if (IsButton(control)) {
        const int width = client.right - (2 * GetSystemMetrics(SM_CXEDGE) + 4);
        const int height = client.bottom - 2 * GetSystemMetrics(SM_CYEDGE);
        RECT needed = {0, 0, width, 0};
        DrawTextW(dc, text, -1, &needed, DT_CALCRECT | DT_SINGLELINE | reading);
        m.fits = needed.right <= width && needed.bottom <= height;
        if (needed.right > width) {
            FormatText(m.verdict, 128, L"needs %ld pixels, has %d", needed.right, width);
        } else {
            FormatText(m.verdict, 128, L"%ld pixels of %d, %ld high of %d", needed.right, width,
                       needed.bottom, height);
        }
        if (needed.bottom > height) {
            FormatText(m.verdict, 128, L"needs %ld pixels high, has %d", needed.bottom, height);
        }
    } else {
        RECT needed = {0, 0, client.right, 0};
        DrawTextW(dc, text, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | reading);
        const int line = metrics.tmHeight > 0 ? metrics.tmHeight : 1;
        const long lines = (needed.bottom + line - 1) / line;
        const long room = client.bottom / line;
        m.fits = needed.bottom <= client.bottom && needed.right <= client.right;
        if (needed.right > client.right) {
            FormatText(m.verdict, 128, L"a word needs %ld pixels, has %ld", needed.right,
                       client.right);
        } else if (needed.bottom > client.bottom) {
            FormatText(m.verdict, 128, L"needs %ld lines, has %ld", lines, room);
        } else {
            FormatText(m.verdict, 128, L"%ld lines of %ld", lines, room);
        }
    }
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return m;
}

// Checks the texts of one language; returns how many did not fit.
int CheckLanguage(HINSTANCE module, const wchar_t* tag, bool all, int* checked)
{
    const bool rightToLeft = IsRightToLeftSpoken();
    SetProcessDefaultLayout(rightToLeft ? LAYOUT_RTL : 0);
    int failed = 0;
    for (int dialogId : kDialogs) {
        const int used =
            static_cast<int>(reinterpret_cast<ULONG_PTR>(SpokenDialogTemplate(dialogId)));
        HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(used), nullptr, QuietDialog, 0);
        if (dialog == nullptr) {
            Print(L"%s dialog %d: cannot be created (%lu)\n", tag, used, GetLastError());
            ++failed;
            continue;
        }
        if (all) {
            // The font of the dialog's texts, as its first text's control has it.
            HWND first = nullptr;
            for (const ShownText& shown : kWindowTexts) {
                if (first == nullptr && shown.dialog == dialogId) {
                    first = GetDlgItem(dialog, shown.control);
                }
            }
            HDC dc = GetDC(first);
            HGDIOBJ old = SelectObject(
                dc, reinterpret_cast<HGDIOBJ>(SendMessageW(first, WM_GETFONT, 0, 0)));
            wchar_t face[LF_FACESIZE] = L"";
            GetTextFaceW(dc, LF_FACESIZE, face);
            TEXTMETRICW metrics;
            GetTextMetricsW(dc, &metrics);
            SelectObject(dc, old);
            ReleaseDC(first, dc);
            Print(L"%s dialog %d font %s, lines of %ld pixels\n", tag, used, face,
                  metrics.tmHeight);
        }
        for (const ShownText& shown : kWindowTexts) {
            if (shown.dialog != dialogId) {
                continue;
            }
            ++*checked;
            HWND control = GetDlgItem(dialog, shown.control);
            if (control == nullptr) {
                Print(L"%s dialog %d control %d text %d: no such control\n", tag, used,
                      shown.control, shown.text);
                ++failed;
                continue;
            }
            wchar_t text[kTextCapacity];
            TextOf(module, shown, text);
            SetWindowTextW(control, text);
            const Measure m = MeasureText(control, text, rightToLeft);
            if (!m.fits) {
                ++failed;
            }
            if (!m.fits || all) {
                Print(L"%s dialog %d control %d text %d: %s%s\n", tag, used, shown.control,
                      shown.text, m.fits ? L"fits, " : L"", m.verdict);
            }
        }
        DestroyWindow(dialog);
    }
    SetProcessDefaultLayout(0);
    return failed;
}

}  // namespace

bool HasSwitch(int argc, wchar_t** argv, const wchar_t* name)
{
    for (int i = 1; i < argc; ++i) {
        if (lstrcmpiW(argv[i], name) == 0) {
            return true;
        }
    }
    return false;
}

int wmain(int argc, wchar_t** argv)
{
    const bool all = HasSwitch(argc, argv, L"/all");
    // The measurement's own check: texts of every language that cannot fit, given as an
    // engineer gives them, must be reported.
    if (HasSwitch(argc, argv, L"/replace")) {
        ReplaceShownText(102, TextScope::AllLanguages,
                         L"Installing %s, with every one of its components, its documentation, "
                         L"its samples and its tools for developers, which takes a while ...");
        ReplaceShownText(148, TextScope::AllLanguages, L"Install everything now");
    }
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    HINSTANCE module = GetModuleHandleW(nullptr);
    PackedLanguages languages;
    languages.Open(module);
    int checked = 0;
    int failed = 0;
    int spoken = 0;
    for (int i = -1; i < languages.Count(); ++i) {
        PackedLanguage language = {};
        if (i < 0) {
            language.id = kEnglishLanguage;
            CopyText(language.tag, kLanguageTagCapacity, L"en-US");
        } else if (!languages.At(i, &language)) {
            Print(L"language %d: unreadable\n", i);
            ++failed;
            continue;
        }
        if (!SpeakLanguage(module, language.id) || SpokenLanguage() != language.id) {
            Print(L"%s: its texts cannot be decoded\n", language.tag);
            ++failed;
            continue;
        }
        ++spoken;
        failed += CheckLanguage(module, language.tag, all, &checked);
    }
    Print(L"checked %d texts in %d languages\n", checked, spoken);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}
