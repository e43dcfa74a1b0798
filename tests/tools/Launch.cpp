// Starts one command line and writes its full 32-bit exit code to a file.
//
// Wine hands a program's exit code back to Linux with only its low 8 bits (1603 arrives as
// 67), and re-quotes arguments that hold blanks. So the harness passes the exact command
// line in SETUP_LAUNCH_COMMAND and reads the code from the file named by SETUP_LAUNCH_RESULT.
//
// With SETUP_LAUNCH_COUNT=N the command is started N times, all suspended first and then let
// go together, and the file gets the N exit codes in the order of starting, blank-separated.
//
// With SETUP_LAUNCH_RESTRICTED=1 the child runs with a token whose Administrators group is
// disabled (deny-only), as a user without administrator rights.
//
// With SETUP_LAUNCH_TEMP=FOLDER the child's TEMP and TMP name that folder (Wine takes them
// from the registry, not from Linux, so only a Windows parent can set them for one child).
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

// A copy of this process's token with the Administrators group turned into deny-only.
HANDLE MakeRestrictedToken()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token)) {
        return nullptr;
    }
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        CloseHandle(token);
        return nullptr;
    }
    SID_AND_ATTRIBUTES disabled = {administrators, 0};
    HANDLE restricted = nullptr;
    if (!CreateRestrictedToken(token, 0, 1, &disabled, 0, nullptr, 0, nullptr, &restricted)) {
        restricted = nullptr;
    }
    FreeSid(administrators);
    CloseHandle(token);
    return restricted;
}

}  // namespace

// Starts the command count times at one moment; writes their codes.
int LaunchMany(wchar_t* command, const wchar_t* result, int count)
{
    static PROCESS_INFORMATION processes[64];
    if (count > 64) {
        count = 64;
    }
    char text[64 * 12] = "";
    for (int i = 0; i < count; ++i) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        static wchar_t copy[32768];
        lstrcpynW(copy, command, 32768);
        if (!CreateProcessW(nullptr, copy, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                            nullptr, &startup, &processes[i])) {
            std::snprintf(text, sizeof(text), "start-failed %lu", GetLastError());
            WriteResult(result, text);
            return 3;
        }
    }
    for (int i = 0; i < count; ++i) {
        ResumeThread(processes[i].hThread);
    }
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        WaitForSingleObject(processes[i].hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(processes[i].hProcess, &code);
        used += std::snprintf(text + used, sizeof(text) - used, i == 0 ? "%lu" : " %lu", code);
        CloseHandle(processes[i].hThread);
        CloseHandle(processes[i].hProcess);
    }
    return WriteResult(result, text) ? 0 : 4;
}

int wmain()
{
    static wchar_t command[32768];
    static wchar_t result[MAX_PATH];
    if (GetEnvironmentVariableW(L"SETUP_LAUNCH_COMMAND", command, 32768) == 0 ||
        GetEnvironmentVariableW(L"SETUP_LAUNCH_RESULT", result, MAX_PATH) == 0) {
        std::fprintf(stderr, "Launch: SETUP_LAUNCH_COMMAND and SETUP_LAUNCH_RESULT are needed\n");
        return 2;
    }
    static wchar_t temporary[MAX_PATH];
    if (GetEnvironmentVariableW(L"SETUP_LAUNCH_TEMP", temporary, MAX_PATH) != 0) {
        SetEnvironmentVariableW(L"TEMP", temporary);
        SetEnvironmentVariableW(L"TMP", temporary);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    wchar_t countText[8];
    if (GetEnvironmentVariableW(L"SETUP_LAUNCH_COUNT", countText, 8) != 0) {
        return LaunchMany(command, result, static_cast<int>(std::wcstoul(countText, nullptr, 10)));
    }
    char text[64];
    wchar_t restrictedFlag[8];
    HANDLE restricted = nullptr;
    if (GetEnvironmentVariableW(L"SETUP_LAUNCH_RESTRICTED", restrictedFlag, 8) != 0 &&
        restrictedFlag[0] == L'1') {
        restricted = MakeRestrictedToken();
        if (restricted == nullptr) {
            std::snprintf(text, sizeof(text), "restrict-failed %lu", GetLastError());
            WriteResult(result, text);
            return 3;
        }
    }
    const BOOL started =
        restricted != nullptr
            ? CreateProcessAsUserW(restricted, nullptr, command, nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &process)
            : CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process);
    if (restricted != nullptr) {
        CloseHandle(restricted);
    }
    if (!started) {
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
