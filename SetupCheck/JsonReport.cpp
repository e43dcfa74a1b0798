/*
 * Writes the run plan and the findings as one JSON object by joining strings; no JSON library
 * checks the result. FormatJson opens the object, PlanJson adds the plan's members, FindingsJson
 * the findings, and the exit code closes it. Helpers that add members return text beginning with a
 * comma, so an optional one can return nothing and leave the document valid. Helpers that give a
 * value, such as PinJson or TextListJson, return it without a comma, and their caller writes the
 * name before it. Text from the plan or the settings has to pass through JsonString or OrNull, or
 * a quote or backslash in a path would break the document.
 */
#include "JsonReport.h"

#include "PlanWords.h"
#include "base/SetupTexts.h"

#include <cwchar>

namespace {

const wchar_t* Bool(bool value)
{
    return value ? L"true" : L"false";
}

// Makes "there is none" distinct from a text: an empty string becomes the bare word null, without
// quotes. Members written with JsonString directly show an empty text as "" instead.
std::wstring OrNull(const std::wstring& text)
{
    return text.empty() ? std::wstring(L"null") : JsonString(text);
}

// ,"pendingRestart":{"mode":..,"found":..} with SETUP_PENDING_RESTART, nothing without it.
std::wstring PendingRestartJson(const PreflightPlan& p)
{
    // The leading comma belongs to the returned text, so PreflightJson can place this between two
    // members whether or not it is empty.
    if (p.answers.pendingRestartMode == PendingRestartMode::NotChecked) {
        return std::wstring();
    }
    wchar_t found[kPendingRestartTextCapacity];
    DescribePendingRestart(p.answers.pendingRestart, found, kPendingRestartTextCapacity);
    // NotChecked has been dealt with above, so whatever is not Warn is written as REFUSE. An empty
    // description means nothing was found and becomes null.
    return L",\"pendingRestart\":{\"mode\":" +
           JsonString(p.answers.pendingRestartMode == PendingRestartMode::Warn ? L"WARN" : L"REFUSE") +
           L",\"found\":" + (found[0] == L'\0' ? std::wstring(L"null") : JsonString(found)) + L"}";
}

std::wstring PreflightJson(const PreflightPlan& p)
{
    // The first Bool result is wrapped in a std::wstring because two plain character pointers
    // cannot be added; from there on the whole chain is string addition. The same wrapping is
    // needed wherever a chain begins with a literal and a Bool.
    return L",\"preflight\":{\"anotherSetupRunning\":" +
           std::wstring(Bool(p.answers.anotherSetupRunning)) +
           L",\"windowsRequirementMet\":" + Bool(p.answers.requirementMet) +
           L",\"requires\":" + JsonString(Requirement(p)) +
           L",\"running\":" + JsonString(RunningVersion(p)) +
           L",\"adminRequired\":" + Bool(p.answers.adminRequired) +
           L",\"administrator\":" + Bool(p.answers.administrator) +
           L",\"administratorAfterElevation\":" + Bool(p.administratorAfterElevation) +
           L",\"productCode\":" + JsonString(p.answers.productCode) +
           L",\"productInstalled\":" + Bool(p.answers.productInstalled) +
           L",\"noticeShown\":" + Bool(p.noticeShown) +
           PendingRestartJson(p) +
           L",\"refusal\":" + std::to_wstring(p.refusal) +
           L",\"refusalText\":" + JsonString(p.refusalText) + L"}";
}

// The catalogue, the exit codes on a restart, the result file, a suspended chain and the log.
std::wstring RunOptionsJson(const RunPlan& plan)
{
    std::wstring out = L",\"catalogueRead\":" + std::wstring(Bool(plan.catalogueRead));
    out += L",\"restartExitCodes\":" + std::wstring(Bool(plan.restartExitCodes));
    out += L",\"resultFile\":" + JsonString(plan.resultFile);
    // The number of the next package is written only together with a chain state; without one the
    // whole member is left out.
    if (!plan.chain.empty()) {
        out += L",\"chain\":{\"state\":" + JsonString(plan.chain) +
               L",\"next\":" + std::to_wstring(plan.chainNext) + L"}";
    }
    if (!plan.resultFolderState.empty()) {
        out += L",\"resultFolderState\":" + JsonString(plan.resultFolderState);
    }
    // The log is always written. Whether the temporary folder is usable is derived from the
    // absence of a problem text; the text itself is not part of the document.
    out += L",\"log\":{\"final\":" + JsonString(plan.log.finalPath) +
           L",\"temporaryFolder\":" + JsonString(plan.log.temporaryFolder) +
           L",\"temporaryUsable\":" + Bool(plan.log.temporaryProblem.empty()) +
           L",\"finalFolderExists\":" + Bool(plan.log.finalFolderExists) +
           L",\"finalFolderCanBeMade\":" + Bool(plan.log.finalFolderCanBeMade) + L"}";
    return out;
}

// null without the pin; the SHA-256 found, the file and the pin as read are null when there
// are none.
std::wstring PinJson(const PinPlan& pin)
{
    if (!pin.given) {
        return L"null";
    }
    // The error number is written only when the file could not be read. For any other verdict it
    // is null, so that a leftover 0 is not taken for a result.
    return L"{\"state\":" + JsonString(PinStateWord(pin)) + L",\"pinned\":" + OrNull(pin.pinned) +
           L",\"found\":" + OrNull(pin.found) + L",\"file\":" + OrNull(pin.file) +
           L",\"error\":" + (pin.verdict == PinVerdict::CannotBeRead ? std::to_wstring(pin.error)
                                                                    : std::wstring(L"null")) +
           L"}";
}

// Where a file rule looks, only when there is one.
std::wstring DetectionFilesJson(const PackagePlan& package)
{
    if (package.detectFiles.empty()) {
        return std::wstring();
    }
    std::wstring out = L",\"files\":[";
    for (size_t i = 0; i < package.detectFiles.size(); ++i) {
        const DetectionPlace& place = package.detectFiles[i];
        // Only the first element goes without the comma before its brace: two places give
        // {..},{..}. An empty view or path becomes null.
        out += (i == 0 ? L"{\"view\":" : L",{\"view\":") + OrNull(place.view) +
               L",\"path\":" + OrNull(place.path) + L"}";
    }
    return out + L"]";
}

std::wstring DetectionJson(const PackagePlan& package)
{
    // The detection member is always present and is null for a package without a rule, unlike
    // closeApps, which is left out altogether.
    if (!package.detectionGiven) {
        return L"null";
    }
    // What the package was detected by is written only if it was detected; otherwise it is null,
    // whatever the plan holds. DetectionFilesJson brings its own comma or nothing.
    return L"{\"installedNow\":" + std::wstring(Bool(package.detectedNow)) +
           L",\"by\":" + (package.detectedNow ? JsonString(package.detectedBy) : std::wstring(L"null")) +
           L",\"after\":" + Bool(package.detectAfter) + DetectionFilesJson(package) + L"}";
}

// An empty list gives [], never null, so a reader can loop over it without a check.
std::wstring TextListJson(const std::vector<std::wstring>& texts)
{
    std::wstring out = L"[";
    for (size_t i = 0; i < texts.size(); ++i) {
        out += (i == 0 ? L"" : L",") + JsonString(texts[i]);
    }
    return out + L"]";
}

// Only for a package with INSTALL_CLOSE_APPS.
std::wstring CloseAppsJson(const PackagePlan& package)
{
    const CloseAppsPlan& close = package.closeApps;
    if (!close.given) {
        return std::wstring();
    }
    // This array is left open here; its closing bracket stands at the start of the literal after
    // the folders in the return below. Change both together.
    std::wstring folders = L"[";
    for (size_t i = 0; i < close.folders.size(); ++i) {
        folders += (i == 0 ? L"{\"view\":" : L",{\"view\":") + OrNull(close.folders[i].view) +
                   L",\"path\":" + OrNull(close.folders[i].path) + L"}";
    }
    return L",\"closeApps\":{\"names\":" + JsonString(close.names) + L",\"folders\":" + folders +
           L"],\"runningNow\":" + TextListJson(close.runningNow) +
           L",\"silent\":" + JsonString(close.silent) +
           L",\"waitSeconds\":" + std::to_wstring(close.waitSeconds) +
           L",\"silentDoes\":" + JsonString(close.silentDoes) +
           L",\"personDoes\":" + JsonString(close.personDoes) + L"}";
}

std::wstring PackageJson(const PackagePlan& package)
{
    // The brackets of the two code lists are written here, so CodeText has to supply the bare
    // numbers with the comma it is given as separator. CloseAppsJson follows detection without a
    // comma in between, because it brings its own when it has anything to say.
    return L"{\"section\":" + JsonString(package.section) +
           L",\"name\":" + JsonString(package.name) +
           L",\"verdict\":" + JsonString(VerdictText(package.verdict)) +
           L",\"install\":" + JsonString(package.installCommand) +
           L",\"undo\":" + JsonString(package.undoCommand) +
           L",\"installFile\":" + JsonString(package.installFile) +
           L",\"undoFile\":" + JsonString(package.undoFile) +
           L",\"undoFileLater\":" + Bool(package.undoFileLater) +
           L",\"installPin\":" + PinJson(package.installPin) +
           L",\"undoPin\":" + PinJson(package.undoPin) +
           L",\"successCodes\":[" + CodeText(package.successCodes, L",") +
           L"],\"restartCodes\":[" + CodeText(package.restartCodes, L",") + L"]" +
           L",\"failure\":" + JsonString(package.failure) +
           L",\"failureIsMachineState\":" + Bool(package.failureIsMachineState) +
           L",\"restartBeforeNext\":" + Bool(package.restartBeforeNext) +
           L",\"detection\":" + DetectionJson(package) + CloseAppsJson(package) +
           L",\"log\":" + TextListJson(package.log) + L"}";
}

std::wstring PackagesJson(const RunPlan& plan)
{
    std::wstring out = L",\"packages\":[";
    for (size_t i = 0; i < plan.packages.size(); ++i) {
        out += (i == 0 ? L"" : L",") + PackageJson(plan.packages[i]);
    }
    // Closes the array of packages and adds the rollback as a member beside it, not inside a
    // package.
    return out + L"],\"rollback\":" + TextListJson(plan.rollback);
}

std::wstring WindowsInstallerJson(const RunPlan& plan)
{
    std::wstring out;
    // Either text is enough to write both members, so a state is reported even when the folder is
    // empty.
    if (!plan.msiLogFolder.empty() || !plan.msiLogFolderState.empty()) {
        out += L",\"msiLogFolder\":" + JsonString(plan.msiLogFolder) +
               L",\"msiLogFolderState\":" + JsonString(plan.msiLogFolderState);
    }
    if (plan.msiWaitSet) {
        out += L",\"msiWaitSeconds\":" + std::to_wstring(plan.msiWaitSeconds) +
               L",\"windowsInstallerBusy\":" + Bool(plan.installerBusy);
    }
    return out;
}

// Only for a registering setup.
std::wstring SuiteJson(const SuitePlan& suite)
{
    if (!suite.registers) {
        return L"";
    }
    // Built ahead of the object because it is placed last in it. The list keeps the order of the
    // plan.
    std::wstring uninstall = L"[";
    for (size_t i = 0; i < suite.uninstall.size(); ++i) {
        const SuitePackagePlan& package = suite.uninstall[i];
        uninstall += (i == 0 ? L"{\"section\":" : L",{\"section\":") + JsonString(package.section) +
                     L",\"name\":" + JsonString(package.name) + L",\"verdict\":" +
                     JsonString(package.verdict) + L"}";
    }
    uninstall += L"]";
    // The registered version is null when no suite is registered. A suite that is registered with
    // an empty version gives "" instead, so the two cases stay apart.
    return L",\"suite\":{\"code\":" + JsonString(suite.code) + L",\"version\":" +
           JsonString(suite.version) + L",\"perMachine\":" + Bool(suite.perMachine) +
           L",\"entryKey\":" + OrNull(suite.entryKey) + L",\"keptFolder\":" +
           OrNull(suite.keptFolder) + L",\"installCommand\":" + JsonString(suite.installCommand) +
           L",\"uninstallCommand\":" + JsonString(suite.uninstallCommand) +
           L",\"detection\":" + OrNull(suite.detection) + L",\"registeredVersion\":" +
           (suite.registered ? JsonString(suite.registeredVersion) : std::wstring(L"null")) +
           L",\"recordRead\":" + Bool(suite.recordRead) + L",\"uninstall\":" + uninstall + L"}";
}

std::wstring PlanJson(const RunPlan& plan)
{
    // plannedExitCode is what the plan foresees for the run. It is not the exitCode at the end of
    // the document, which rates the findings.
    return PreflightJson(plan.preflight) + RunOptionsJson(plan) + PackagesJson(plan) +
           L",\"plannedExitCode\":" + std::to_wstring(PlannedExitCode(plan)) +
           WindowsInstallerJson(plan) + SuiteJson(plan.suite);
}

std::wstring FindingsJson(const FindingList& findings)
{
    std::wstring out = L",\"findings\":[";
    for (size_t i = 0; i < findings.All().size(); ++i) {
        // A finding's rule and line are not written here; a reader gets its severity, section, key
        // and message.
        const Finding& f = findings.All()[i];
        out += (i == 0 ? L"" : L",");
        out += L"{\"severity\":" + JsonString(SeverityText(f.severity)) +
               L",\"section\":" + JsonString(f.section) + L",\"key\":" + JsonString(f.key) +
               L",\"message\":" + JsonString(f.message) + L"}";
    }
    return out + L"]";
}

}  // namespace

std::wstring JsonString(const std::wstring& text)
{
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        switch (c) {
        case L'"': out += L"\\\""; break;
        case L'\\': out += L"\\\\"; break;
        case L'\n': out += L"\\n"; break;
        case L'\r': out += L"\\r"; break;
        case L'\t': out += L"\\t"; break;
        default:
            if (c < 0x20) {
                wchar_t escaped[8];
                std::swprintf(escaped, 8, L"\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + L"\"";
}

std::wstring FormatJson(const std::wstring& settingsPath, const RunPlan* plan,
                        const FindingList& findings)
{
    // Without a plan the document holds only settings, folder, findings and exitCode, so a reader
    // must not count on the plan's members. The exit code is 0, 1 or 2, taken from the same
    // findings that are listed.
    return L"{\"settings\":" + JsonString(settingsPath) + L",\"folder\":" +
           JsonString(SetupFolder()) + (plan != nullptr ? PlanJson(*plan) : std::wstring()) +
           FindingsJson(findings) + L",\"exitCode\":" + std::to_wstring(findings.ExitCode()) +
           L"}\r\n";
}
