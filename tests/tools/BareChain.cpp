// The bare limit of a chain of packages: reads command lines, one a line (UTF-8), and runs
// each with CreateProcessW and a wait, nothing else. With /window it first creates and
// destroys one window, so that the platform's cost of a process's first window stands on its
// side too. With /commoncontrols it loads the system's comctl32.dll and registers its progress
// bar before that window, as a progress window does: what is left above it is the chainer's own.
//
//   BareChain.exe [/window | /commoncontrols] COMMANDS-FILE
#include <windows.h>
#include <commctrl.h>

#include <cstring>

namespace {

void LoadCommonControls()
{
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 13 >= MAX_PATH) {
        return;
    }
    lstrcatW(path, L"\\comctl32.dll");
    const HMODULE library = LoadLibraryW(path);
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto init = library == nullptr
                          ? nullptr
                          : reinterpret_cast<InitFunction>(
                                reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
    if (init != nullptr) {
        INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_PROGRESS_CLASS};
        init(&classes);
    }
}

int Run(const wchar_t* file, bool window, bool commonControls)
{
    if (commonControls) {
        LoadCommonControls();
    }
    if (window) {
        HWND created = CreateWindowExW(0, L"STATIC", L"bare", WS_POPUP, 0, 0, 10, 10, nullptr,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
        if (created != nullptr) {
            DestroyWindow(created);
        }
    }
    HANDLE input = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) {
        return 2;
    }
    // A buffer of the file's own size: a large fixed one is resident as a whole under Wine
    // (measured: 1 MB), which would count against the loop it stands for.
    const DWORD size = GetFileSize(input, nullptr);
    char* bytes = size == INVALID_FILE_SIZE
                      ? nullptr
                      : static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size + 1));
    if (bytes == nullptr) {
        CloseHandle(input);
        return 2;
    }
    DWORD read = 0;
    ReadFile(input, bytes, size, &read, nullptr);
    CloseHandle(input);
    bytes[read] = '\0';
    for (char* line = bytes; *line != '\0';) {
        char* end = std::strchr(line, '\n');
        if (end != nullptr) {
            *end = '\0';
        }
        static wchar_t command[32768];
        if (MultiByteToWideChar(CP_UTF8, 0, line, -1, command, 32768) > 1) {
            STARTUPINFOW startup = {};
            startup.cb = sizeof(startup);
            PROCESS_INFORMATION process = {};
            if (CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process)) {
                WaitForSingleObject(process.hProcess, INFINITE);
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
            }
        }
        if (end == nullptr) {
            break;
        }
        line = end + 1;
    }
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    bool window = false;
    bool commonControls = false;
    int next = 1;
    if (__argc > 1 && lstrcmpiW(__wargv[1], L"/window") == 0) {
        window = true;
        next = 2;
    } else if (__argc > 1 && lstrcmpiW(__wargv[1], L"/commoncontrols") == 0) {
        window = true;
        commonControls = true;
        next = 2;
    }
    if (next >= __argc) {
        return 2;
    }
    return Run(__wargv[next], window, commonControls);
}
