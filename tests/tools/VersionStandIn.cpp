// A library that stands in for a system component with a version chosen by the build. When
// STANDIN_LOADED is set, loading it appends the library's path to that file, so a test can
// tell whether anybody loaded it (and so ran its code).
#include <windows.h>

#include <cstring>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH) {
        return TRUE;
    }
    wchar_t marker[MAX_PATH];
    if (GetEnvironmentVariableW(L"STANDIN_LOADED", marker, MAX_PATH) == 0) {
        return TRUE;
    }
    char path[MAX_PATH + 2];
    const DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
    path[length] = '\n';
    HANDLE file = CreateFileW(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, path, length + 1, &written, nullptr);
        CloseHandle(file);
    }
    return TRUE;
}
