/*
 * Takes a snapshot of the processes, keeps those whose image name and start folder match the rule,
 * and marks the ones that host a service. The list stores ids and names but no handles, so the
 * functions that check, close, end or title a program find it again by its id on each call.
 * Processes are opened through one shared function pointer, so a replacement affects the search
 * and the later steps alike.
 */
#include "RunningPrograms.h"

#include "../base/Holders.h"
#include "../base/SystemLibrary.h"
#include "../base/Text.h"
#include "../config/DetectionRule.h"
#include "InstalledDetection.h"

#include <cstring>
#include <tlhelp32.h>

namespace {

HANDLE OpenWithSystem(DWORD access, DWORD processId, const wchar_t*)
{
    return OpenProcess(access, FALSE, processId);
}

ProcessOpenFunction g_open = OpenWithSystem;

// Windows NT 4 has no Toolhelp functions, Windows before Vista no QueryFullProcessImageNameW
// (psapi's GetModuleFileNameExW stands in), before 2000 no EnumServicesStatusExW.
using SnapshotFunction = HANDLE(WINAPI*)(DWORD, DWORD);
using ProcessWalkFunction = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32W*);
using FullImageNameFunction = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);
using ModuleFileNameFunction = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);
using EnumServicesFunction = BOOL(WINAPI*)(SC_HANDLE, SC_ENUM_TYPE, DWORD, DWORD, LPBYTE, DWORD,
                                           LPDWORD, LPDWORD, LPDWORD, LPCWSTR);

constexpr DWORD kQueryLimitedInformation = 0x1000;  // PROCESS_QUERY_LIMITED_INFORMATION

HANDLE OpenForQuery(DWORD processId, const wchar_t* image)
{
    // Systems before Vista do not know the limited right and fail this open, so the older rights
    // are tried next. Those include PROCESS_VM_READ, which GetModuleFileNameExW needs to read the
    // path.
    HANDLE process = g_open(kQueryLimitedInformation | SYNCHRONIZE, processId, image);
    if (process == nullptr) {
        process = g_open(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, processId,
                         image);
    }
    return process;
}

bool ReadImagePath(HANDLE process, wchar_t* path)
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto fullName = FindFunction<FullImageNameFunction>(kernel, "QueryFullProcessImageNameW");
    DWORD size = MAX_PATH;
    if (fullName != nullptr && fullName(process, 0, path, &size) && size < MAX_PATH) {
        return true;
    }
    LibraryHolder psapi(LoadSystemLibrary(L"psapi.dll"));
    auto moduleName = psapi.Find<ModuleFileNameFunction>("GetModuleFileNameExW");
    if (moduleName == nullptr) {
        return false;
    }
    // A null module stands for the program itself. A length of MAX_PATH means the path was cut,
    // and a cut path is refused.
    const DWORD length = moduleName(process, nullptr, path, MAX_PATH);
    return length != 0 && length < MAX_PATH;
}

// The path begins with the folder and goes on below it.
bool IsUnderFolder(const wchar_t* path, const wchar_t* folder)
{
    // Trailing backslashes are dropped so that both spellings of a folder match. "C:\App\" shrinks
    // from 7 characters to 6, and "C:\App\a.exe" then has its backslash at index 6 and passes,
    // while "C:\Apps\a.exe" has an "s" there and does not. A folder with nothing left matches no
    // path.
    size_t length = TextLength(folder);
    while (length > 0 && folder[length - 1] == L'\\') {
        --length;
    }
    if (length == 0 || TextLength(path) <= length || path[length] != L'\\') {
        return false;
    }
    // The invariant locale keeps the user's own case rules, such as the Turkish i, out of the
    // comparison.
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path, static_cast<int>(length),
                          folder, static_cast<int>(length)) == CSTR_EQUAL;
}

bool IsStartedUnder(const wchar_t* path, const CloseAppsRule& rule, const DetectionRule& view)
{
    int views[2];
    const int count = FolderRuleViews(view, views);
    for (int i = 0; i < count; ++i) {
        wchar_t expanded[MAX_PATH];
        wchar_t folder[MAX_PATH];
        if (!ExpandDetectionPath(rule.folder, views[i], expanded)) {
            continue;
        }
        // "..\" and "." are taken as the system takes them.
        const DWORD length = GetFullPathNameW(expanded, MAX_PATH, folder, nullptr);
        // When the buffer is too small GetFullPathNameW returns the size it needs, so a length
        // from MAX_PATH up means there is no usable folder.
        if (length != 0 && length < MAX_PATH && IsUnderFolder(path, folder)) {
            return true;
        }
    }
    return false;
}

// The processes that run services, into ids; their count (0 when the list cannot be had).
int ReadServiceProcessIds(DWORD* ids, int capacity)
{
    LibraryHolder advapi(LoadSystemLibrary(L"advapi32.dll"));
    auto enumerate = advapi.Find<EnumServicesFunction>("EnumServicesStatusExW");
    if (enumerate == nullptr) {
        return 0;
    }
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (manager == nullptr) {
        return 0;
    }
    int count = 0;
    DWORD resume = 0;
    ByteBuffer buffer;
    constexpr DWORD kSize = 32 * 1024;
    if (buffer.Allocate(kSize)) {
        // A full buffer ends a call with ERROR_MORE_DATA, and resume lets the next call go on from
        // there. A call that returns no entry ends the loop, which otherwise might never advance.
        for (;;) {
            DWORD needed = 0;
            DWORD returned = 0;
            const BOOL done = enumerate(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32,
                                        SERVICE_ACTIVE, buffer.Get(), kSize, &needed, &returned,
                                        &resume, nullptr);
            if (!done && GetLastError() != ERROR_MORE_DATA) {
                break;
            }
            const auto* services =
                reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.Get());
            for (DWORD i = 0; i < returned && count < capacity; ++i) {
                // Services that share a host process repeat its id, which does no harm because the
                // caller only looks for a match.
                if (services[i].ServiceStatusProcess.dwProcessId != 0) {
                    ids[count++] = services[i].ServiceStatusProcess.dwProcessId;
                }
            }
            if (done || returned == 0 || count >= capacity) {
                break;
            }
        }
    }
    CloseServiceHandle(manager);
    return count;
}

// Context for both window callbacks: AskWindow counts in asked, and FindTitle writes to title, so
// title may be null only for AskWindow.
struct WindowSearch {
    DWORD processId;
    int asked;
    wchar_t* title;
    size_t capacity;
};

BOOL CALLBACK AskWindow(HWND window, LPARAM context)
{
    WindowSearch& search = *reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.processId && IsWindowVisible(window)) {
        // Posting returns at once, where sending would wait on a program that no longer answers.
        PostMessageW(window, WM_CLOSE, 0, 0);
        ++search.asked;
    }
    return TRUE;
}

BOOL CALLBACK FindTitle(HWND window, LPARAM context)
{
    WindowSearch& search = *reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.processId && IsWindowVisible(window) &&
        GetWindowTextW(window, search.title, static_cast<int>(search.capacity)) > 0) {
        return FALSE;
    }
    search.title[0] = L'\0';
    return TRUE;
}

}  // namespace

void SetProcessOpen(ProcessOpenFunction open)
{
    g_open = open != nullptr ? open : OpenWithSystem;
}

bool RunningPrograms::Holds(DWORD processId) const
{
    for (int i = 0; i < count_; ++i) {
        if (programs_[i].processId == processId) {
            return true;
        }
    }
    return false;
}

int RunningPrograms::Find(const CloseAppsRule& rule, const DetectionRule& view)
{
    count_ = 0;
    full_ = false;
    if (!rule.IsGiven()) {
        return 0;
    }
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto snapshot = FindFunction<SnapshotFunction>(kernel, "CreateToolhelp32Snapshot");
    auto first = FindFunction<ProcessWalkFunction>(kernel, "Process32FirstW");
    auto next = FindFunction<ProcessWalkFunction>(kernel, "Process32NextW");
    if (snapshot == nullptr || first == nullptr || next == nullptr) {
        return 0;
    }
    HandleHolder processes(snapshot(TH32CS_SNAPPROCESS, 0));
    if (!processes.IsValid()) {
        return 0;
    }
    const DWORD self = GetCurrentProcessId();
    PROCESSENTRY32W entry;
    std::memset(&entry, 0, sizeof(entry));
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = first(processes.Get(), &entry); more; more = next(processes.Get(), &entry)) {
        // The snapshot gives the file name alone; older systems gave a path.
        const wchar_t* image = entry.szExeFile;
        // Leaves image just after the last backslash: "C:\App\a.exe" becomes "a.exe".
        for (const wchar_t* c = entry.szExeFile; *c != L'\0'; ++c) {
            if (*c == L'\\') {
                image = c + 1;
            }
        }
        if (entry.th32ProcessID == self || IsNeverClosed(image) ||
            !IsProgramListed(rule.names, image)) {
            continue;
        }
        // Opened even without a folder rule, since success is also recorded in opened.
        HandleHolder process(OpenForQuery(entry.th32ProcessID, image));
        if (rule.folder[0] != L'\0' && process.IsValid()) {
            wchar_t path[MAX_PATH];
            if (ReadImagePath(process.Get(), path) && !IsStartedUnder(path, rule, view)) {
                continue;
            }
        }
        // Tested only once another match is found, so exactly 32 matches fill the list without
        // setting the flag and the 33rd sets it.
        if (count_ == kRunningProgramCapacity) {
            full_ = true;
            break;
        }
        RunningProgram& program = programs_[count_++];
        program.processId = entry.th32ProcessID;
        CopyText(program.image, kProgramNameCapacity, image);
        program.opened = process.IsValid();
        program.service = false;
    }
    if (count_ > 0) {
        DWORD services[256];
        const int serviceCount = ReadServiceProcessIds(services, 256);
        for (int i = 0; i < count_; ++i) {
            for (int s = 0; s < serviceCount; ++s) {
                if (programs_[i].processId == services[s]) {
                    programs_[i].service = true;
                }
            }
        }
    }
    return count_;
}

bool IsProgramRunning(const RunningProgram& program)
{
    HandleHolder process(g_open(SYNCHRONIZE, program.processId, program.image));
    // OpenProcess answers ERROR_INVALID_PARAMETER for an id that no longer exists, while a refusal
    // such as ERROR_ACCESS_DENIED shows that the process is still there.
    if (!process.IsValid()) {
        // Gone, or never to be opened: only the system's answer tells which.
        return GetLastError() != ERROR_INVALID_PARAMETER;
    }
    // A process handle is signalled once the process ends, so a zero wait that times out means it
    // still runs.
    return WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}

int AskProgramToClose(const RunningProgram& program)
{
    WindowSearch search = {program.processId, 0, nullptr, 0};
    EnumWindows(AskWindow, reinterpret_cast<LPARAM>(&search));
    return search.asked;
}

bool EndProgram(const RunningProgram& program)
{
    // SYNCHRONIZE is asked for the wait below, which a handle with the terminate right alone would
    // not allow.
    HandleHolder process(g_open(PROCESS_TERMINATE | SYNCHRONIZE, program.processId, program.image));
    if (!process.IsValid() || !TerminateProcess(process.Get(), ERROR_PROCESS_ABORTED)) {
        return false;
    }
    // Ending is asynchronous: the files are free once the process has gone.
    WaitForSingleObject(process.Get(), 5000);
    // The result of the wait is not looked at: true means the end was accepted, even if the
    // process takes longer than five seconds to go.
    return true;
}

void ProgramTitle(const RunningProgram& program, wchar_t* title, size_t capacity)
{
    title[0] = L'\0';
    WindowSearch search = {program.processId, 0, title, capacity};
    EnumWindows(FindTitle, reinterpret_cast<LPARAM>(&search));
    if (title[0] == L'\0') {
        CopyText(title, capacity, program.image);
    }
}
