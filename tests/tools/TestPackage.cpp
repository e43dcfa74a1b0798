// A stand-in installation package: it writes down the command line it was started with and
// exits with the code its arguments choose.
//
//   /exit:N      exit code (default 0, or TESTPKG_EXIT_CODE from the environment)
//   /delay:MS    wait that long before exiting
//   /until:PATH  wait until PATH exists before exiting (at most five minutes): a test ends
//                the program when it has seen what it waits for, not after a fixed time
//   /record:PATH append the command line to PATH (default TESTPKG_RECORD from the
//                environment, else calls.txt beside the program)
//   /hold:PATH   keep PATH open for reading, sharing only reading, until the program exits
//                (with /delay, a file that another process holds)
//   /holdwrite:PATH  keep PATH open for writing, sharing reading and writing, until the
//                program exits (as an editor or a sync client holds a file)
//   /lockkey:KEY  make the registry key HKLM\... or HKCU\... (created when missing) one that
//                 everyone may read and no one may change, as HKLM is to a user without rights
//   /sealkey:KEY  the same for a key that no one may even open
//   /holdmutex:NAME  create a mutex of that name and keep it until the program exits
//   /ownmutex:NAME   create a mutex of that name owned by the program until it exits (then
//                    it is abandoned), as a running installation holds Windows Installer's
//   /holdevent:NAME  create an event of that name and keep it until the program exits
//   /fill:PATH   write PATH until its drive is full, to the last byte, and keep it
//   /replace:NEW*TARGET  put the file NEW in TARGET's place, the old one renamed aside (as
//                an installer upgrades a library that is in use)
//   /probemutex:NAME append "mutex NAME exists" or "mutex NAME missing" to the record, as
//                    another process sees it (repeatable)
//   /tamper:PATH  try to open PATH for writing, to rename it (and back), then to delete it,
//                 as someone who would swap a package while it runs; appends
//                 "tamper PATH write W rename R delete D" to the record, W, R and D the error
//                 codes (0: it was allowed)
// Every other argument is ignored, so the program can also stand in for msiexec.
#include <windows.h>

#include <cwchar>
#include <cwctype>

namespace {

bool StartsWithIgnoreCase(const wchar_t* text, const wchar_t* prefix)
{
    for (; *prefix != L'\0'; ++text, ++prefix) {
        if (std::towlower(*text) != std::towlower(*prefix)) {
            return false;
        }
    }
    return true;
}

void AppendRecord(const wchar_t* path, const wchar_t* commandLine)
{
    static char utf8[65536];
    int length = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, utf8, sizeof(utf8) - 2, nullptr,
                                     nullptr);
    if (length <= 0) {
        return;
    }
    utf8[length - 1] = '\n';
    // Several packages may run one after another quickly; share the file and retry briefly.
    for (int attempt = 0; attempt < 50; ++attempt) {
        HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, utf8, static_cast<DWORD>(length), &written, nullptr);
            CloseHandle(file);
            return;
        }
        Sleep(20);
    }
}

// Ever smaller writes until not even one byte fits.
void FillDrive(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    static char block[65536];
    for (DWORD size = sizeof(block); size != 0; size /= 2) {
        DWORD written = size;
        while (written == size && WriteFile(file, block, size, &written, nullptr)) {
        }
    }
    CloseHandle(file);
}

// Gives the key a DACL that lets everyone do only what is allowed (nothing: an empty DACL).
void RestrictKey(const wchar_t* name, DWORD allowed)
{
    HKEY root = HKEY_CURRENT_USER;
    if (StartsWithIgnoreCase(name, L"HKLM\\")) {
        root = HKEY_LOCAL_MACHINE;
    } else if (!StartsWithIgnoreCase(name, L"HKCU\\")) {
        return;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, name + 5, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    static BYTE aclBytes[256];
    PACL acl = reinterpret_cast<PACL>(aclBytes);
    SECURITY_DESCRIPTOR descriptor;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (InitializeAcl(acl, sizeof(aclBytes), ACL_REVISION) &&
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
        if (allowed == 0 || AddAccessAllowedAce(acl, ACL_REVISION, allowed, everyone)) {
            InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
            SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
            RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
        }
        FreeSid(everyone);
    }
    RegCloseKey(key);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    DWORD exitCode = 0;
    DWORD delay = 0;
    static wchar_t record[MAX_PATH];
    static wchar_t value[64];
    if (GetEnvironmentVariableW(L"TESTPKG_EXIT_CODE", value, 64) != 0) {
        exitCode = std::wcstoul(value, nullptr, 10);
    }
    if (GetEnvironmentVariableW(L"TESTPKG_RECORD", record, MAX_PATH) == 0) {
        GetModuleFileNameW(nullptr, record, MAX_PATH);
        wchar_t* slash = std::wcsrchr(record, L'\\');
        if (slash != nullptr) {
            std::wcscpy(slash + 1, L"calls.txt");
        }
    }
    static wchar_t until[MAX_PATH];
    static wchar_t probes[16][MAX_PATH];
    int probeCount = 0;
    static wchar_t tamper[MAX_PATH];
    for (int i = 1; i < __argc; ++i) {
        const wchar_t* argument = __wargv[i];
        if (StartsWithIgnoreCase(argument, L"/exit:")) {
            exitCode = std::wcstoul(argument + 6, nullptr, 10);
        } else if (StartsWithIgnoreCase(argument, L"/delay:")) {
            delay = std::wcstoul(argument + 7, nullptr, 10);
        } else if (StartsWithIgnoreCase(argument, L"/until:")) {
            lstrcpynW(until, argument + 7, MAX_PATH);
        } else if (StartsWithIgnoreCase(argument, L"/record:")) {
            lstrcpynW(record, argument + 8, MAX_PATH);
        } else if (StartsWithIgnoreCase(argument, L"/holdmutex:")) {
            // Left open on purpose, as the setup's own lock is.
            CreateMutexW(nullptr, FALSE, argument + 11);
        } else if (StartsWithIgnoreCase(argument, L"/replace:")) {
            static wchar_t files[2 * MAX_PATH];
            lstrcpynW(files, argument + 9, 2 * MAX_PATH);
            wchar_t* star = std::wcschr(files, L'*');
            if (star != nullptr) {
                *star = L'\0';
                static wchar_t aside[MAX_PATH + 8];
                _snwprintf(aside, MAX_PATH + 8, L"%s.old", star + 1);
                aside[MAX_PATH + 7] = L'\0';
                MoveFileExW(star + 1, aside, MOVEFILE_REPLACE_EXISTING);
                CopyFileW(files, star + 1, FALSE);
            }
        } else if (StartsWithIgnoreCase(argument, L"/fill:")) {
            FillDrive(argument + 6);
        } else if (StartsWithIgnoreCase(argument, L"/ownmutex:")) {
            CreateMutexW(nullptr, TRUE, argument + 10);
        } else if (StartsWithIgnoreCase(argument, L"/holdevent:")) {
            // An object of another kind under a mutex's name.
            CreateEventW(nullptr, TRUE, FALSE, argument + 11);
        } else if (StartsWithIgnoreCase(argument, L"/tamper:")) {
            lstrcpynW(tamper, argument + 8, MAX_PATH);
        } else if (StartsWithIgnoreCase(argument, L"/probemutex:") && probeCount < 16) {
            lstrcpynW(probes[probeCount++], argument + 12, MAX_PATH);
        } else if (StartsWithIgnoreCase(argument, L"/holdwrite:")) {
            // Left open on purpose, as /hold.
            CreateFileW(argument + 11, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        } else if (StartsWithIgnoreCase(argument, L"/lockkey:")) {
            RestrictKey(argument + 9, KEY_READ);
        } else if (StartsWithIgnoreCase(argument, L"/sealkey:")) {
            RestrictKey(argument + 9, 0);
        } else if (StartsWithIgnoreCase(argument, L"/hold:")) {
            // Left open on purpose: the process's end releases it.
            CreateFileW(argument + 6, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        }
    }
    AppendRecord(record, GetCommandLineW());
    for (int i = 0; i < probeCount; ++i) {
        HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, probes[i]);
        static wchar_t line[MAX_PATH + 32];
        _snwprintf(line, MAX_PATH + 32, L"mutex %s %s", probes[i],
                   mutex != nullptr ? L"exists" : L"missing");
        line[MAX_PATH + 31] = L'\0';
        if (mutex != nullptr) {
            CloseHandle(mutex);
        }
        AppendRecord(record, line);
    }
    if (tamper[0] != L'\0') {
        HANDLE file = CreateFileW(tamper, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                  FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        const DWORD write = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
        static wchar_t aside[MAX_PATH + 8];
        _snwprintf(aside, MAX_PATH + 8, L"%s.aside", tamper);
        aside[MAX_PATH + 7] = L'\0';
        const DWORD rename = MoveFileExW(tamper, aside, 0) ? 0 : GetLastError();
        if (rename == 0) {
            MoveFileExW(aside, tamper, 0);
        }
        const DWORD removal = DeleteFileW(tamper) ? 0 : GetLastError();
        static wchar_t line[MAX_PATH + 80];
        _snwprintf(line, MAX_PATH + 80, L"tamper %s write %lu rename %lu delete %lu", tamper, write,
                   rename, removal);
        line[MAX_PATH + 79] = L'\0';
        AppendRecord(record, line);
    }
    for (DWORD waited = 0; until[0] != L'\0' && waited < 300000; waited += 20) {
        if (GetFileAttributesW(until) != INVALID_FILE_ATTRIBUTES) {
            break;
        }
        Sleep(20);
    }
    if (delay != 0) {
        Sleep(delay);
    }
    return static_cast<int>(exitCode);
}
