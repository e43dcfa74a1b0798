#include "PreflightChecks.h"

#include "CommandLine.h"
#include "SetupTexts.h"
#include "SystemText.h"
#include "Text.h"
#include "checks/Administrator.h"
#include "checks/OsRequirement.h"
#include "checks/SetupLock.h"
#include "config/ProductState.h"
#include "config/SetupIni.h"
#include "config/SetupOptions.h"
#include "log/SetupLog.h"
#include "ui/NoticeDialog.h"

namespace {

constexpr int kAdminRequiredTextId = 112;
constexpr int kAnotherSetupTextId = 121;
constexpr int kOsTooOldTextId = 122;
constexpr int kAlreadyInstalledTextId = 124;
constexpr size_t kMessageCapacity = 1024;
constexpr UINT kWarningBoxStyle = MB_OK | MB_ICONWARNING;

enum class Insert { Nothing, ProductName };

// Logs the refusal's message as it stands, shows it unless silent, and gives the exit code.
int RefuseRun(HINSTANCE moduleInstance, const SetupOptions& options, int textId, Insert insert,
              int exitCode)
{
    wchar_t text[kMessageCapacity];
    wchar_t message[kMessageCapacity];
    LoadResourceText(moduleInstance, textId, text, kMessageCapacity);
    const wchar_t* shown = text;
    if (insert == Insert::ProductName) {
        FormatText(message, kMessageCapacity, text, ProductName());
        shown = message;
    }
    // One entry whose text is the message: a product name with "%" in it stays as it is.
    GetSetupLog().LogLine(L"%s", shown);
    if (!options.IsSilent()) {
        MessageBoxW(nullptr, shown, CaptionText(), kWarningBoxStyle);
    }
    return exitCode;
}

}  // namespace

bool IsConfiguredProductInstalled(wchar_t* productCode)
{
    productCode[0] = L'\0';
    // A longer code is cut to its first 38 characters by the read, and tested so.
    if (!GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_PRODUCT_CODE", productCode,
                                         kProductCodeCapacity)) {
        return false;
    }
    return IsProductInstalled(productCode);
}

bool IsNoticeAsked(const SetupOptions& options)
{
    return !GetSetupCommandLine().IsQuiet() && !options.IsSilent() && options.ShowNotice();
}

int RunPreflightChecks(HINSTANCE moduleInstance, const SetupOptions& options, bool windows9x,
                       DWORD majorVersion)
{
    // Asked before the lock is taken, used after the Windows test.
    const bool administrator = IsAdministrator(windows9x, majorVersion);

    if (IsAnotherSetupRunning(windows9x, majorVersion)) {
        return RefuseRun(moduleInstance, options, kAnotherSetupTextId, Insert::Nothing,
                         ERROR_INSTALL_ALREADY_RUNNING);
    }

    OsRequirement requirement;
    ReadOsRequirement(requirement);
    if (!MeetsOsRequirement(requirement)) {
        return RefuseRun(moduleInstance, options, kOsTooOldTextId, Insert::ProductName,
                         ERROR_INSTALL_FAILURE);
    }

    if (IsAdminRequired() && !administrator) {
        return RefuseRun(moduleInstance, options, kAdminRequiredTextId, Insert::ProductName,
                         ERROR_INSTALL_FAILURE);
    }

    wchar_t productCode[kProductCodeCapacity];
    if (IsConfiguredProductInstalled(productCode)) {
        return RefuseRun(moduleInstance, options, kAlreadyInstalledTextId, Insert::ProductName,
                         ERROR_INSTALL_FAILURE);
    }

    if (IsNoticeAsked(options)) {
        const NoticeDialog notice(moduleInstance);
        if (notice.Show() != IDOK) {
            return ERROR_INSTALL_FAILURE;
        }
    }
    return ERROR_SUCCESS;
}
