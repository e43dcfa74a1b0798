/*
 * Decides whether a run may start. AskPreflightChecks asks the checks in a fixed order, collects
 * what they found in one PreflightAnswers and gives back the first refusal; other functions turn
 * that refusal into a text, an exit code, a log entry and a box. RunPreflightChecks joins these
 * steps for a run that takes the setup lock and stops at the first refusal, so the answers of
 * later checks then keep their defaults. The start-up notice is a separate question, asked by
 * ConfirmStartupNotice.
 */
#include "PreflightChecks.h"

#include "SuiteRegistration.h"

#include "config/CommandLine.h"
#include "base/SetupTexts.h"
#include "base/ShownTexts.h"
#include "base/SystemText.h"
#include "base/Text.h"
#include "checks/Administrator.h"
#include "checks/OsRequirement.h"
#include "checks/SetupLock.h"
#include "config/ProductState.h"
#include "config/SetupIni.h"
#include "config/SetupOptions.h"
#include "log/SetupLog.h"
#include "ui/ShownMessageBox.h"
#include "ui/NoticeDialog.h"

namespace {

constexpr UINT kWarningBoxStyle = MB_OK | MB_ICONWARNING;

// What FormatRefusalMessage fills into the text: nothing, the product name alone, or the name
// followed by a second string made from the answers.
enum class Insert { Nothing, ProductName, ProductAndPendingRestart, ProductAndVersion };

struct RefusalText {
    int textId;
    Insert insert;
};

// Text id 0 means that there is no message: None leaves the switch and ends there. A new refusal
// needs a case here, or its message stays empty.
RefusalText TextOf(Refusal refusal)
{
    switch (refusal) {
    case Refusal::AnotherSetupRunning: return {121, Insert::Nothing};
    case Refusal::WindowsTooOld: return {122, Insert::ProductName};
    case Refusal::RightsMissing: return {112, Insert::ProductName};
    case Refusal::ProductInstalled: return {124, Insert::ProductName};
    case Refusal::RestartPending: return {126, Insert::ProductAndPendingRestart};
    case Refusal::NewerSuiteRegistered: return {130, Insert::ProductAndVersion};
    case Refusal::None: break;
    }
    return {0, Insert::Nothing};
}

bool ReadConfiguredProductCode(wchar_t* productCode)
{
    productCode[0] = L'\0';
    // A longer code is cut to its first 38 characters by the read, and tested so.
    return GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_PRODUCT_CODE", productCode,
                                           kProductCodeCapacity);
}

// WARN: one line for each finding, and the run goes on.
void LogPendingRestartWarnings(const PreflightAnswers& answers)
{
    // In Refuse mode what was found goes into the refusal's message instead, so nothing is logged
    // here.
    if (answers.pendingRestartMode != PendingRestartMode::Warn) {
        return;
    }
    for (int i = 0; i < kPendingRestartFindingCount; ++i) {
        wchar_t finding[kPendingRestartFindingCapacity];
        if (PendingRestartFinding(answers.pendingRestart, i, finding, kPendingRestartFindingCapacity)) {
            GetSetupLog().LogLine(L"[Info] Windows waits for a restart: %s\r\n", finding);
        }
    }
}

}  // namespace

Refusal AskPreflightChecks(bool windows9x, DWORD majorVersion, LockUse lock, bool askAll,
                           PreflightAnswers& answers, bool (*isAdministrator)(bool, DWORD))
{
    Refusal first = Refusal::None;
    // Keeps the first refusal only and returns true when the caller should stop. With askAll it
    // returns false, so the checks go on: when the rights are missing and the product is installed
    // too, the result stays RightsMissing while productInstalled is still filled in.
    auto refuse = [&](Refusal refusal) {
        if (first == Refusal::None) {
            first = refusal;
        }
        return !askAll;
    };

    // Asked before the lock is taken, used after the Windows test.
    answers.administrator = isAdministrator(windows9x, majorVersion);

    answers.anotherSetupRunning = lock == LockUse::Take
                                      ? IsAnotherSetupRunning(windows9x, majorVersion)
                                      : IsSetupLockHeld(windows9x, majorVersion);
    if (answers.anotherSetupRunning && refuse(Refusal::AnotherSetupRunning)) {
        return first;
    }

    ReadOsRequirement(answers.requirement);
    answers.requirementMet = MeetsOsRequirement(answers.requirement);
    if (!answers.requirementMet && refuse(Refusal::WindowsTooOld)) {
        return first;
    }

    // Missing rights alone refuse nothing; they count only together with this setting.
    answers.adminRequired = IsAdminRequired();
    if (answers.adminRequired && !answers.administrator && refuse(Refusal::RightsMissing)) {
        return first;
    }

    // When no code can be read, IsProductInstalled is not asked and the answer is false.
    answers.productInstalled = ReadConfiguredProductCode(answers.productCode) &&
                               IsProductInstalled(answers.productCode);
    if (answers.productInstalled && refuse(Refusal::ProductInstalled)) {
        return first;
    }

    // A suite is never replaced by a lower version of itself: its record and kept copy belong
    // to the newer one, which an older uninstall might not know how to remove.
    SuiteSettings suite;
    ReadSuiteSettings(suite);
    // Uses the administrator answer from the top of this function, so it must come after it. The
    // version it fills in is the second insert of the NewerSuiteRegistered message.
    answers.newerSuiteRegistered =
        IsNewerSuiteRegistered(answers.administrator, suite, answers.registeredVersion);
    if (answers.newerSuiteRegistered && refuse(Refusal::NewerSuiteRegistered)) {
        return first;
    }

    // In Warn mode a finding is kept in the answers but refuses nothing; only Refuse turns it into
    // a refusal.
    answers.pendingRestartMode = ReadPendingRestartMode();
    if (answers.pendingRestartMode != PendingRestartMode::NotChecked) {
        answers.pendingRestart = FindPendingRestart();
        if (answers.pendingRestartMode == PendingRestartMode::Refuse &&
            answers.pendingRestart.IsFound()) {
            // The return value is not needed: this is the last check, and first is returned either
            // way.
            refuse(Refusal::RestartPending);
        }
    }
    return first;
}

int RefusalExitCode(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None: return ERROR_SUCCESS;
    case Refusal::AnotherSetupRunning: return ERROR_INSTALL_ALREADY_RUNNING;
    case Refusal::RestartPending: return kRestartFirstExitCode;
    case Refusal::NewerSuiteRegistered: return kNewerVersionExitCode;
    // WindowsTooOld, RightsMissing and ProductInstalled share 1603; only the message tells them
    // apart.
    default: return ERROR_INSTALL_FAILURE;
    }
}

void FormatRefusalMessage(HINSTANCE moduleInstance, Refusal refusal,
                          const PreflightAnswers& answers, wchar_t* message, TextReader reader)
{
    const RefusalText text = TextOf(refusal);
    message[0] = L'\0';
    if (text.textId == 0) {
        return;
    }
    if (text.insert == Insert::Nothing) {
        LoadTextFor(reader, moduleInstance, text.textId, message, kRefusalMessageCapacity);
        return;
    }
    if (text.insert == Insert::ProductName) {
        FormatProductText(reader, moduleInstance, text.textId, message);
        return;
    }
    // The two remaining texts take two inserts. The pattern gets a buffer of its own because
    // message receives the result: the product name first, then the pending restart or the
    // registered version.
    wchar_t loaded[kRefusalMessageCapacity];
    LoadTextFor(reader, moduleInstance, text.textId, loaded, kRefusalMessageCapacity);
    if (text.insert == Insert::ProductAndPendingRestart) {
        wchar_t found[kPendingRestartTextCapacity];
        DescribePendingRestart(answers.pendingRestart, found, kPendingRestartTextCapacity);
        FormatText(message, kRefusalMessageCapacity, loaded, ProductName(), found);
        return;
    }
    FormatText(message, kRefusalMessageCapacity, loaded, ProductName(), answers.registeredVersion);
}

bool IsNoticeAsked(const SetupOptions& options)
{
    return !GetSetupCommandLine().IsQuiet() && !options.IsSilent() && options.ShowNotice();
}

int RunPreflightChecks(HINSTANCE moduleInstance, const SetupOptions& options, bool windows9x,
                       DWORD majorVersion, wchar_t* message, bool* pendingRestart,
                       wchar_t* pendingRestartText)
{
    PreflightAnswers answers;
    const Refusal refusal =
        AskPreflightChecks(windows9x, majorVersion, LockUse::Take, false, answers);
    FormatRefusalMessage(moduleInstance, refusal, answers, message);
    // Has an effect only in a run that goes on: without askAll the mode is read after every
    // earlier check has passed, and Warn itself refuses nothing.
    LogPendingRestartWarnings(answers);
    *pendingRestart = answers.pendingRestartMode != PendingRestartMode::NotChecked;
    // When the check was not made, pendingRestartText is not written, so the caller must look at
    // *pendingRestart before reading it.
    if (*pendingRestart) {
        DescribePendingRestart(answers.pendingRestart, pendingRestartText, kPendingRestartTextCapacity);
    }
    if (refusal != Refusal::None) {
        ReportRefusal(moduleInstance, options, refusal, answers, message);
        // The log is not closed here: its teardown at process exit closes and hands it over.
        return RefusalExitCode(refusal);
    }
    return ERROR_SUCCESS;
}

void ReportRefusal(HINSTANCE moduleInstance, const SetupOptions& options, Refusal refusal,
                   const PreflightAnswers& answers, const wchar_t* logged)
{
    // One entry whose text is the message: a product name with "%" in it stays as it is.
    GetSetupLog().LogLine(L"%s", logged);
    // The message is formatted a second time for the box, since the person's language may differ
    // from that of the log entry.
    if (!options.IsSilent()) {
        wchar_t shown[kRefusalMessageCapacity];
        FormatRefusalMessage(moduleInstance, refusal, answers, shown, TextReader::Person);
        ShowMessageBox(shown, kWarningBoxStyle);
    }
}

int ConfirmStartupNotice(HINSTANCE moduleInstance, const SetupOptions& options)
{
    if (IsNoticeAsked(options)) {
        const NoticeDialog notice(moduleInstance);
        // Any result but IDOK counts as not confirmed and ends the run with 1603.
        if (notice.Show() != IDOK) {
            return ERROR_INSTALL_FAILURE;
        }
    }
    return ERROR_SUCCESS;
}
