// The bare limit of a chain of packages: reads command lines, one a line (UTF-8), and runs
// each with CreateProcessW and a wait, nothing else. With /window it first creates and
// destroys one window, so that the platform's cost of a process's first window stands on its
// side too.
//
//   BareChain.exe [/window] COMMANDS-FILE
#include <windows.h>

#include <cstring>

namespace {

int Run(const wchar_t* file, bool window)
{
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
    static char bytes[1 << 20];
    DWORD read = 0;
    ReadFile(input, bytes, sizeof(bytes) - 1, &read, nullptr);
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
    int next = 1;
    if (__argc > 1 && lstrcmpiW(__wargv[1], L"/window") == 0) {
        window = true;
        next = 2;
    }
    if (next >= __argc) {
        return 2;
    }
    return Run(__wargv[next], window);
}
