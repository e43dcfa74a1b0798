/*
 * Brings a run that needs a restart to its end. OfferRestart registers a command under the user's
 * RunOnce key, asks the question and requests the restart through g_restartRequest. It returns
 * true only when that request was accepted, which is what RestartExitCode needs to know to choose
 * between its two restart codes. The RunOnce functions and EnableShutdownPrivilege can also be
 * called on their own.
 */
#include "RestartOffer.h"

#include "config/CommandLine.h"
#include "base/Holders.h"
#include "base/SetupTexts.h"
#include "base/SystemLibrary.h"
#include "base/ShownTexts.h"
#include "ui/ShownMessageBox.h"
#include "base/SystemText.h"
#include "base/Text.h"
#include "config/SetupOptions.h"
#include "log/SetupLog.h"

namespace {

constexpr int kRestartQuestionTextId = 115;
constexpr size_t kRestartQuestionCapacity = 256;
constexpr UINT kQuestionBoxStyle = MB_YESNO | MB_ICONQUESTION;
constexpr DWORD kPlannedInstallationReason = SHTDN_REASON_FLAG_PLANNED |
                                             0x04000000 /* SHTDN_REASON_FLAG_CLEAN_UI */ |
                                             SHTDN_REASON_MAJOR_APPLICATION |
                                             SHTDN_REASON_MINOR_INSTALLATION;
// Windows runs the commands under this key once, at the user's next logon, and removes their
// values.
const wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

using OpenProcessTokenFunction = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using LookupPrivilegeValueFunction = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, PLUID);
using AdjustTokenPrivilegesFunction = BOOL(WINAPI*)(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD,
                                                    PTOKEN_PRIVILEGES, PDWORD);

// Shared by the whole process; a replacement must be set before OfferRestart is called.
RestartRequestFunction g_restartRequest = ExitWindowsEx;

}  // namespace

// Planned 0x80000000, clean UI 0x04000000, application 0x00040000 and installation 0x00000002
// together give 0x84040002.
static_assert(kPlannedInstallationReason == 0x84040002, "the reason code of a planned installation");

void SetRestartRequest(RestartRequestFunction request)
{
    g_restartRequest = request;
}

bool EnableShutdownPrivilege()
{
    // The functions are looked up at run time, so a missing one makes the result false instead of
    // keeping the program from starting.
    LibraryHolder advapi(LoadSystemLibrary(L"advapi32.dll"));
    auto openToken = advapi.Find<OpenProcessTokenFunction>("OpenProcessToken");
    auto lookupPrivilege = advapi.Find<LookupPrivilegeValueFunction>("LookupPrivilegeValueW");
    auto adjustPrivileges = advapi.Find<AdjustTokenPrivilegesFunction>("AdjustTokenPrivileges");
    if (openToken == nullptr || lookupPrivilege == nullptr || adjustPrivileges == nullptr) {
        return false;
    }
    HANDLE rawToken = nullptr;
    if (!openToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &rawToken)) {
        return false;
    }
    HandleHolder token(rawToken);
    TOKEN_PRIVILEGES privileges = {};
    // The identifier of a privilege is not the same on every system, so it is looked up by name on
    // the local one.
    if (!lookupPrivilege(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
        return false;
    }
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The call succeeds also for a token without the privilege; only the last error tells.
    adjustPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
    // No call may come between the adjustment and this line, since it could replace the last
    // error. The holders clean up only after the value has been compared.
    return GetLastError() == ERROR_SUCCESS;
}

bool WriteRunOnceCommand(const wchar_t* valueName, const wchar_t* command, bool createKey)
{
    RegistryKeyHolder key;
    // RegCreateKeyExW opens the key when it exists already. Without createKey a missing key is not
    // made and the result is false.
    const LONG opened =
        createKey ? RegCreateKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                    nullptr, key.Address(), nullptr)
                  : RegOpenKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, KEY_ALL_ACCESS, key.Address());
    if (opened != ERROR_SUCCESS) {
        return false;
    }
    // The registry wants the size in bytes with the closing null: a command of 10 characters gives
    // (10 + 1) * 2 = 22.
    const DWORD size = static_cast<DWORD>((TextLength(command) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.Get(), valueName, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(command), size) == ERROR_SUCCESS;
}

void RemoveRunOnceCommand(const wchar_t* valueName)
{
    RegistryKeyHolder key;
    // An empty name would mean the key's default value, so it is turned away before the key is
    // opened.
    if (valueName[0] != L'\0' &&
        RegOpenKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, KEY_SET_VALUE, key.Address()) == ERROR_SUCCESS) {
        RegDeleteValueW(key.Get(), valueName);
    }
}

bool OfferRestart(const SetupOptions& options, bool windows9x, const wchar_t* runOnceCommand,
                  const wchar_t* runOnceName)
{
    wchar_t question[kRestartQuestionCapacity];
    LoadLoggedText(options.ModuleInstance(), kRestartQuestionTextId, question,
                   kRestartQuestionCapacity);
    // The command is registered before the restart is asked for: the request starts the
    // shutdown at once, and a value written after it could be lost to that very shutdown.
    const wchar_t* command =
        runOnceCommand != nullptr ? runOnceCommand : GetSetupCommandLine().AfterRestartCommand();
    // An empty runOnceCommand is not null, so it still takes the place of the /R command and then
    // registers nothing.
    if (command[0] != L'\0') {
        WriteRunOnceCommand(runOnceName != nullptr ? runOnceName : CaptionText(), command,
                            runOnceCommand != nullptr);
    }
    SetupLog& log = GetSetupLog();
    if (options.IsSilent()) {
        log.LogLine(L"%s", question);
        return false;
    }
    // The buffer held the log's wording, used only by a silent run; the box needs the wording for
    // a person.
    LoadShownText(options.ModuleInstance(), kRestartQuestionTextId, question,
                  kRestartQuestionCapacity);
    if (ShowMessageBox(question, kQuestionBoxStyle) != IDYES) {
        return false;
    }
    DWORD reason = 0;
    if (!windows9x) {
        // The result needs no test: without the privilege the request below fails, and its error
        // is logged there. Windows 9x has no such privileges, so it skips this and keeps reason 0.
        EnableShutdownPrivilege();
        reason = kPlannedInstallationReason;
    }
    // Only starts the restart: the call returns at once and the run goes on to its end.
    if (!g_restartRequest(EWX_REBOOT, reason)) {
        log.LogError(GetLastError());
        return false;
    }
    return true;
}

int RestartExitCode(const SetupOptions& options, int result, bool restartRequested)
{
    // A failure code passes through unchanged: 1603 stays 1603 even when a restart is needed. With
    // the setting on, result 0 and a restart needed, a silent run, for which OfferRestart returns
    // false, ends with 3010.
    if (!options.RestartInExitCode() || result != ERROR_SUCCESS || !options.IsRestartRequired()) {
        return result;
    }
    return restartRequested ? ERROR_SUCCESS_REBOOT_INITIATED : ERROR_SUCCESS_REBOOT_REQUIRED;
}
