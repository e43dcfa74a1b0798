#include "SuiteUninstall.h"

#include "PreflightChecks.h"
#include "RunResultFile.h"
#include "SuiteRemoval.h"
#include "checks/SetupLock.h"
#include "config/SetupIni.h"
#include "config/SetupOptions.h"
#include "log/SetupLog.h"

namespace {

const wchar_t kNotRegistered[] = L"Refused: /Uninstall needs SETUP_REGISTER=YES in the SETUP "
                                 L"section; nothing is removed\r\n";

// Nothing is removed on a guess: without a record of what the suite installed, the run ends
// as a failure that says why. The log is closed by its teardown at process exit.
int RefuseRemoval(RunResultFile& resultFile)
{
    GetSetupLog().LogLine(L"%s", kNotRegistered);
    resultFile.WriteEnded({ERROR_INSTALL_FAILURE, false, false, kNotRegistered}, nullptr);
    return ERROR_INSTALL_FAILURE;
}

}  // namespace

int RunSuiteUninstall(HINSTANCE moduleInstance, SetupOptions& options, bool windows9x,
                      DWORD majorVersion, RunResultFile& resultFile)
{
    // A removal changes the machine as an install does: one setup at a time.
    if (IsAnotherSetupRunning(windows9x, majorVersion)) {
        PreflightAnswers answers;
        wchar_t message[kRefusalMessageCapacity];
        FormatRefusalMessage(moduleInstance, Refusal::AnotherSetupRunning, answers, message);
        ReportRefusal(moduleInstance, options, Refusal::AnotherSetupRunning, answers, message);
        return ERROR_INSTALL_ALREADY_RUNNING;
    }
    if (!IsRegisterOn()) {
        return RefuseRemoval(resultFile);
    }
    return RemoveRegisteredSuite(moduleInstance, options, windows9x, majorVersion, resultFile);
}
