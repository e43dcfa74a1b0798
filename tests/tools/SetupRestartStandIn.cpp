// Setup.exe with one call replaced: the restart request. Wine ends every windowed program of
// the prefix on a real restart, the test included, so the tests that answer the restart
// question with Yes run this program instead. Everything else is the setup's own code.
//
//   SETUP_RESTART_RECORD  file to which each request appends one line:
//                         "restart flags=<hex> reason=<hex> runonce=<present|absent>"
//                         (runonce: whether the RunOnce value existed at that moment)
//   SETUP_RESTART_REFUSE  when set, the request fails with this error code
#include "RestartOffer.h"
#include "SetupRun.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

bool RunOnceValueExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                      0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    const bool exists =
        RegQueryValueExW(key, L"Vantrel Setup", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return exists;
}

BOOL WINAPI RecordRestartRequest(UINT flags, DWORD reason)
{
    wchar_t path[MAX_PATH];
    if (GetEnvironmentVariableW(L"SETUP_RESTART_RECORD", path, MAX_PATH) != 0) {
        char line[128];
        std::snprintf(line, sizeof(line), "restart flags=0x%X reason=0x%08lX runonce=%s\n", flags,
                      static_cast<unsigned long>(reason), RunOnceValueExists() ? "present" : "absent");
        HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
            CloseHandle(file);
        }
    }
    wchar_t refuse[32];
    if (GetEnvironmentVariableW(L"SETUP_RESTART_REFUSE", refuse, 32) != 0) {
        SetLastError(std::wcstoul(refuse, nullptr, 10));
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    SetRestartRequest(RecordRestartRequest);
    return RunSetupProgram(instance);
}
