#include "NewFile.h"

#include "SystemLibrary.h"
#include "Text.h"

namespace {

// Enough for a folder that holds thousands of leftovers, few enough that a folder full of
// planted names ends the attempt at once.
constexpr DWORD kNameAttempts = 64;

bool IsNameTaken(DWORD error)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

HANDLE CreateNew(const wchar_t* path, DWORD access, DWORD share)
{
    return CreateFileW(path, access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

namespace {

// The native calls behind renaming and deleting a file by its handle, in every NT.
using SetInformationFunction = LONG(WINAPI*)(HANDLE, ULONG_PTR*, void*, ULONG, int);
using StatusToErrorFunction = ULONG(WINAPI*)(LONG);
constexpr int kFileRenameInformation = 10;
constexpr int kFileDispositionInformation = 13;

DWORD SetFileInformation(HANDLE file, void* information, ULONG size, int kind)
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto set = FindFunction<SetInformationFunction>(ntdll, "NtSetInformationFile");
    const auto toError = FindFunction<StatusToErrorFunction>(ntdll, "RtlNtStatusToDosError");
    if (set == nullptr || toError == nullptr) {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    ULONG_PTR status[2] = {0, 0};
    const LONG result = set(file, status, information, size, kind);
    return result >= 0 ? ERROR_SUCCESS : toError(result);
}

}  // namespace

DWORD RenameOpenFile(HANDLE file, const wchar_t* target)
{
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(target, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    struct {
        BOOLEAN replace;
        HANDLE root;
        ULONG length;
        wchar_t name[MAX_PATH + 8];
    } rename = {TRUE, nullptr, 0, {}};
    // The native name: "\??\C:\..." or "\??\UNC\server\share\...".
    const bool share = full[0] == L'\\' && full[1] == L'\\';
    FormatText(rename.name, MAX_PATH + 8, share ? L"\\??\\UNC\\%s" : L"\\??\\%s",
               share ? full + 2 : full);
    rename.length = static_cast<ULONG>(TextLength(rename.name) * sizeof(wchar_t));
    return SetFileInformation(file, &rename, sizeof(rename), kFileRenameInformation);
}

DWORD DiscardOpenFile(HANDLE file)
{
    BOOLEAN remove = TRUE;
    return SetFileInformation(file, &remove, sizeof(remove), kFileDispositionInformation);
}

bool ReadFileIdentity(HANDLE file, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
        identity = {false, 0, 0, 0};
        return false;
    }
    identity = {true, information.dwVolumeSerialNumber, information.nFileIndexHigh,
                information.nFileIndexLow};
    return true;
}

bool IsFileAt(const wchar_t* path, const FileIdentity& identity)
{
    if (!identity.known) {
        return true;
    }
    const HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    FileIdentity found;
    const bool read = ReadFileIdentity(file, found);
    CloseHandle(file);
    return read && found.volume == identity.volume && found.indexHigh == identity.indexHigh &&
           found.indexLow == identity.indexLow;
}

namespace {

// Tries name after name, as the former gives them, until one is made new. A name that cannot
// be formed, or an error other than a name taken, ends the attempt with that error.
template <typename FormName>
HANDLE CreateUnderFreshName(FormName formName, DWORD access, DWORD share, wchar_t* path)
{
    for (DWORD attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (!formName(attempt, path)) {
            path[0] = L'\0';
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE file = CreateNew(path, access, share);
        if (file != INVALID_HANDLE_VALUE || !IsNameTaken(GetLastError())) {
            return file;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE CreateNewTemporaryFile(const wchar_t* folder, DWORD access, DWORD share, wchar_t* path)
{
    // Spread over the whole range of four hex digits from a start no other process shares,
    // so that two runs at one moment do not walk the same names.
    const DWORD start = GetTickCount() ^ (GetCurrentProcessId() * 0x9E37u);
    return CreateUnderFreshName(
        [&](DWORD attempt, wchar_t* name) {
            UINT unique = (start + attempt * 0x3F1u) & 0xFFFFu;
            // With a unique number given, the system only forms the name: it makes no file.
            return GetTempFileNameW(folder, L"vts", unique != 0 ? unique : 1, name) != 0;
        },
        access, share, path);
}

HANDLE CreateNewFileBeside(const wchar_t* base, DWORD access, DWORD share, wchar_t* path)
{
    const DWORD process = GetCurrentProcessId();
    return CreateUnderFreshName(
        [&](DWORD attempt, wchar_t* name) {
            return attempt == 0 ? FormatText(name, MAX_PATH, L"%s.%lu.tmp", base, process)
                                : FormatText(name, MAX_PATH, L"%s.%lu-%lu.tmp", base, process,
                                             GetTickCount() + attempt);
        },
        access, share, path);
}
