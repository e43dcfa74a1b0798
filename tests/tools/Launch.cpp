// Starts one command line and writes its full 32-bit exit code to a file.
//
// Wine hands a program's exit code back to Linux with only its low 8 bits (1603 arrives as
// 67), and re-quotes arguments that hold blanks. So the harness passes the exact command
// line in SETUP_LAUNCH_COMMAND and reads the code from the file named by SETUP_LAUNCH_RESULT.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

bool WriteResult(const wchar_t* path, const char* text)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    CloseHandle(file);
    return ok != FALSE;
}

}  // namespace

int wmain()
{
    static wchar_t command[32768];
    static wchar_t result[MAX_PATH];
    if (GetEnvironmentVariableW(L"SETUP_LAUNCH_COMMAND", command, 32768) == 0 ||
        GetEnvironmentVariableW(L"SETUP_LAUNCH_RESULT", result, MAX_PATH) == 0) {
        std::fprintf(stderr, "Launch: SETUP_LAUNCH_COMMAND and SETUP_LAUNCH_RESULT are needed\n");
        return 2;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    char text[64];
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::snprintf(text, sizeof(text), "start-failed %lu", GetLastError());
        WriteResult(result, text);
        return 3;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::snprintf(text, sizeof(text), "%lu", code);
    return WriteResult(result, text) ? 0 : 4;
}
