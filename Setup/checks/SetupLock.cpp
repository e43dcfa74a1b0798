#include "SetupLock.h"

#include "../base/Holders.h"

const wchar_t kGlobalSetupMutexName[] = L"Global\\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}";
const wchar_t kLocalSetupMutexName[] = L"_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}";

namespace {

const wchar_t kProductOptionsKey[] = L"System\\CurrentControlSet\\Control\\ProductOptions";
const wchar_t kTerminalServer[] = L"Terminal Server";

// Never closed: the lock is the mutex's existence, and it must last as long as the process.
HANDLE g_setupLock = nullptr;

}  // namespace

bool SuiteNamesTerminalServer(const wchar_t* strings, size_t length)
{
    size_t start = 0;
    while (start < length && strings[start] != L'\0') {
        if (lstrcmpW(strings + start, kTerminalServer) == 0) {
            return true;
        }
        while (start < length && strings[start] != L'\0') {
            ++start;
        }
        ++start;
    }
    return false;
}

bool IsTerminalServer(bool windows9x, DWORD)
{
    if (windows9x) {
        return false;
    }
    RegistryKeyHolder key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductOptionsKey, 0, KEY_READ, key.Address()) !=
        ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), L"ProductSuite", nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        size == 0 || type != REG_MULTI_SZ) {
        return false;
    }
    // Zero-filled with room for one more character, so that a last string stored without
    // its terminating zero still ends inside the buffer.
    ByteBuffer data;
    if (!data.Allocate(static_cast<size_t>(size) + sizeof(wchar_t))) {
        return false;
    }
    DWORD read = size;
    if (RegQueryValueExW(key.Get(), L"ProductSuite", nullptr, &type, data.Get(), &read) !=
        ERROR_SUCCESS) {
        return false;
    }
    return SuiteNamesTerminalServer(reinterpret_cast<const wchar_t*>(data.Get()),
                                    read / sizeof(wchar_t));
}

const wchar_t* SelectSetupMutexName(bool windows9x, DWORD majorVersion,
                                    bool (*isTerminalServer)(bool, DWORD))
{
    if (!windows9x && majorVersion >= 5) {
        return kGlobalSetupMutexName;
    }
    return isTerminalServer(windows9x, majorVersion) ? kGlobalSetupMutexName
                                                     : kLocalSetupMutexName;
}

bool IsAnotherSetupRunning(bool windows9x, DWORD majorVersion)
{
    const wchar_t* name = SelectSetupMutexName(windows9x, majorVersion);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    // No handle: the name exists as an object this user may not open, or no lock can be
    // made. Either way the run does not go on without one.
    if (mutex == nullptr) {
        return true;
    }
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (g_setupLock == nullptr) {
        g_setupLock = mutex;
    }
    return existed;
}

bool IsSetupLockHeld(bool windows9x, DWORD majorVersion)
{
    HandleHolder mutex(OpenMutexW(SYNCHRONIZE, FALSE, SelectSetupMutexName(windows9x, majorVersion)));
    // Any object of that name makes the run's mutex creation fail (an event answers
    // ERROR_INVALID_HANDLE, one of another user ERROR_ACCESS_DENIED): only a name that does
    // not exist lets a setup take the lock.
    return mutex.IsValid() || GetLastError() != ERROR_FILE_NOT_FOUND;
}
