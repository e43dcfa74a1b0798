/*
 * Turns a finished plan and its findings into one text for people; it decides nothing about the
 * run. FormatReport joins the blocks in the order of a run: checks before installing, run options,
 * packages, suite, and the findings last. Each block builder returns complete lines ended by CR
 * LF, so the blocks can simply be appended. Labels are padded by hand inside the literals, while
 * table columns are measured first and then filled by Pad. Texts that may carry line ends of their
 * own go through Line, so that one entry stays one line.
 */
#include "Report.h"

#include "PlanWords.h"
#include "base/SetupTexts.h"

#include <algorithm>

namespace {

// Text that fills or exceeds the width still gets one blank, so two columns cannot run together:
// with width 5, abc becomes abc and two blanks, abcde becomes abcde and one.
std::wstring Pad(const std::wstring& text, size_t width)
{
    return text.size() >= width ? text + L" " : text + std::wstring(width - text.size(), L' ');
}

// A log line as the report shows it: without its line end.
std::wstring Line(std::wstring text)
{
    // Line ends at the tail are dropped, while those inside become blanks, one for each character:
    // a CR LF in the middle leaves two blanks. The parameter is a copy, so the plan keeps its
    // text.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) {
        text.pop_back();
    }
    for (wchar_t& c : text) {
        if (c == L'\r' || c == L'\n') {
            c = L' ';
        }
    }
    return text;
}

// Where the log is written while the run goes on, and where it ends up.
std::wstring LogPlace(const LogPlan& log)
{
    // Without a final path the temporary folder is the only place left, and temporaryProblem,
    // empty when the folder can take the log, decides between a file there and no log at all.
    if (log.finalPath.empty()) {
        return log.temporaryProblem.empty()
                   ? L"a new file in the temporary folder " + log.temporaryFolder
                   : L"none: there is no SETUP_LOG, and the temporary folder " +
                         log.temporaryFolder + L" cannot take it (" + log.temporaryProblem + L")";
    }
    // This has to be settled before the last case, whose text promises the log at its final path,
    // written beside it if need be. With no folder to hold the final path, neither is possible.
    if (!log.finalFolderCanBeMade) {
        // Neither beside the final path nor at it: the temporary folder keeps it, if it can.
        if (!log.temporaryProblem.empty()) {
            return L"none: the folder of " + log.finalPath + L" cannot be made, and the "
                   L"temporary folder " + log.temporaryFolder + L" cannot take it (" +
                   log.temporaryProblem + L")";
        }
        return log.finalPath + L" cannot be had: its folder cannot be made (a file stands in "
               L"its way, or its drive is missing); the log stays in the temporary folder " +
               log.temporaryFolder +
               (log.deploy ? L" under the final file's name, after ten seconds of attempts"
                           : L" as a file vtsXXXX.tmp");
    }
    // The bracket opened here is closed by the last addition, which every path reaches. With a
    // usable temporary folder and an existing final folder, the text reads: the final path
    // (written in the temporary folder T first).
    std::wstring place = log.finalPath + L" (written ";
    place += log.temporaryProblem.empty()
                 ? L"in the temporary folder " + log.temporaryFolder + L" first"
                 : L"beside it, since the temporary folder " + log.temporaryFolder +
                       L" cannot take it: " + log.temporaryProblem;
    place += log.finalFolderExists ? L")" : L"; its folder is made at the end)";
    return place;
}

const wchar_t* Yes(bool value)
{
    return value ? L"yes" : L"no";
}

std::wstring FormatPreflight(const PreflightPlan& p)
{
    // This block and FormatRunOptions form one list under this heading. Each label with its blanks
    // takes 26 characters, so a new line has to be padded to the same width for its value to line
    // up.
    std::wstring out = L"\r\nBefore installing, as this machine answers\r\n";
    // Yes gives a plain pointer, and two pointers cannot be joined with +. The std::wstring around
    // one of them makes the additions work; the same wrapping returns in the conditional
    // expressions below.
    out += L"  another setup running   " + std::wstring(Yes(p.answers.anotherSetupRunning)) + L"\r\n";
    out += L"  Windows requirement     " + std::wstring(p.answers.requirementMet ? L"met" : L"NOT met") +
           L": requires " + Requirement(p) + L", this is " + RunningVersion(p) + L"\r\n";
    // Elevation is asked about first: a user whose rights appear only after elevation is reported
    // that way, whatever the administrator answer says. The rights are shown even when the run
    // does not require them.
    out += L"  administrator rights    " +
           std::wstring(p.answers.adminRequired ? L"required, " : L"not required, ") +
           (p.administratorAfterElevation ? L"present after elevation"
            : p.answers.administrator    ? L"present"
                                         : L"missing") + L"\r\n";
    out += L"  product installed       " +
           (p.answers.productCode[0] == L'\0'
                ? std::wstring(L"no SETUP_PRODUCT_CODE")
                : std::wstring(p.answers.productCode) + L": " + Yes(p.answers.productInstalled)) + L"\r\n";
    out += L"  start-up notice         " +
           (p.noticeShown ? std::wstring(L"shown") : L"not shown (" + p.noticeReason + L")") +
           L"\r\n";
    // The line is left out when the settings did not ask for this check, so its absence differs
    // from the answer none, which means that the check ran and DescribePendingRestart had nothing
    // to tell.
    if (p.answers.pendingRestartMode != PendingRestartMode::NotChecked) {
        wchar_t found[kPendingRestartTextCapacity];
        DescribePendingRestart(p.answers.pendingRestart, found, kPendingRestartTextCapacity);
        out += L"  pending restart         " +
               (found[0] == L'\0' ? std::wstring(L"none") : std::wstring(found)) +
               (p.answers.pendingRestartMode == PendingRestartMode::Warn ? L" (WARN: logged only)"
                                                                         : L" (REFUSE)") + L"\r\n";
    }
    // A refusal of 0 means that the run goes on, and the block then ends without a verdict. The
    // packages are still listed after a refusal, since FormatReport does not look at it.
    if (p.refusal != 0) {
        out += L"  => Setup.exe ends here with " + std::to_wstring(p.refusal) + L": " +
               Line(p.refusalText) + L"\r\n";
    }
    return out;
}

// The options of the run that deployment tools set: Windows Installer, exit codes, log, result.
std::wstring FormatRunOptions(const RunPlan& plan)
{
    std::wstring out;
    // Either field is enough for the line, so a state that explains why there is no folder is
    // still shown, after an empty path.
    if (!plan.msiLogFolder.empty() || !plan.msiLogFolderState.empty()) {
        out += L"  Windows Installer logs  " + plan.msiLogFolder + L" (" +
               plan.msiLogFolderState + L")\r\n";
    }
    // The line depends on the setting being given, not on its value: 0 seconds with msiWaitSet
    // stands for a value that could not be read, and is reported as no wait.
    if (plan.msiWaitSet) {
        out += L"  Windows Installer busy  " + std::wstring(Yes(plan.installerBusy)) +
               (plan.msiWaitSeconds != 0
                    ? L"; before each msiexec command Setup.exe waits up to " +
                          std::to_wstring(plan.msiWaitSeconds) + L" s while it is busy"
                    : std::wstring(L"; SETUP_MSI_WAIT_SECONDS is unreadable: no wait")) +
               L"\r\n";
    }
    out += L"  exit code on a restart  " +
           std::wstring(plan.restartExitCodes ? L"3010, or 1641 once the restart is requested"
                                              : L"0 (SETUP_RESTART_EXIT_CODES is not YES)") +
           L"\r\n";
    out += L"  log                     " + LogPlace(plan.log) + L"\r\n";
    // The state is recognised by its exact wording, so this literal has to stay the same as the
    // text the plan puts into chain. chainNext counts from 0 and packages are shown from 1: a
    // chainNext of 2 reads as package 3, the number in the package table.
    if (!plan.chain.empty()) {
        out += L"  suspended chain         " + plan.chain +
               (plan.chain == L"waiting for restart"
                    ? std::wstring(L": Setup.exe ends with 350 until the computer restarts")
                    : L": with package " + std::to_wstring(plan.chainNext + 1)) + L"\r\n";
    }
    out += L"  result file             " +
           (plan.resultFile.empty() ? std::wstring(L"none") : plan.resultFile) +
           (plan.resultFolderState.empty() ? std::wstring() : L" (" + plan.resultFolderState + L")") +
           L"\r\n";
    return out;
}

// null without the pin; the SHA-256 found, the file and the pin as read are null when there
std::wstring FormatPackage(const PackagePlan& package)
{
    // The details stand under the package's row of the table, eight blanks in, with a label column
    // of nine characters. The install command is always printed; each further line depends on its
    // own field being set.
    std::wstring out = L"        install  " + Line(package.installCommand) + L"\r\n";
    if (!package.installFile.empty()) {
        out += L"        file     " + package.installFile + L"\r\n";
    }
    if (package.installPin.given) {
        out += L"        pin      " + PinStateText(package.installPin) + L"\r\n";
    }
    // The undo file and its pin are shown only below an undo command, so a pin given without one
    // does not appear here.
    if (!package.undoCommand.empty()) {
        out += L"        undo     " + Line(package.undoCommand) + L"\r\n";
        if (!package.undoFile.empty()) {
            out += L"        file     " + package.undoFile +
                   (package.undoFileLater ? L" (not there now; looked for when the "
                                            L"rollback runs)" : L"") + L"\r\n";
        }
        if (package.undoPin.given) {
            out += L"        pin      " + PinStateText(package.undoPin) + L"\r\n";
        }
    }
    if (package.restartBeforeNext) {
        out += L"        restart  a restart it asks for suspends the chain here: Setup.exe ends with "
               L"1604 and the next run after the restart goes on with the next package\r\n";
    }
    if (package.detectionGiven) {
        out += L"        detect   installed now: " +
               (package.detectedNow ? L"yes (" + package.detectedBy + L")" : std::wstring(L"no")) +
               (package.detectAfter ? L"; looked for again after the install" : L"") + L"\r\n";
        // An empty path marks a place that could not be expanded; it keeps a line of its own, so
        // the number of lines matches the number of places. The view is added only when there is
        // one.
        for (const DetectionPlace& place : package.detectFiles) {
            out += L"        detect   file " +
                   (place.path.empty() ? std::wstring(L"cannot be expanded within 259 characters")
                                       : place.path) +
                   (place.view.empty() ? L"" : L" (" + place.view + L")") + L"\r\n";
        }
    }
    if (package.closeApps.given) {
        const CloseAppsPlan& close = package.closeApps;
        out += L"        close    " + close.names + L"\r\n";
        for (const DetectionPlace& place : close.folders) {
            out += L"        close    started from under " +
                   (place.path.empty() ? std::wstring(L"a folder that cannot be expanded within 259 "
                                                      L"characters")
                                       : place.path) +
                   (place.view.empty() ? L"" : L" (" + place.view + L")") + L"\r\n";
        }
        // Joined with the separator before each name but the first. The text stays empty when no
        // listed program runs, and that is what turns into none below.
        std::wstring running;
        for (const std::wstring& program : close.runningNow) {
            running += (running.empty() ? L"" : L", ") + program;
        }
        out += L"        close    running now: " + (running.empty() ? L"none" : running) + L"\r\n";
        out += L"        close    silent (SETUP_CLOSE_APPS_SILENT=" + close.silent + L"), or in "
               L"session 0: " + close.silentDoes + L"\r\n";
        out += L"        close    with a person at the machine: " + close.personDoes + L"\r\n";
    }
    // Without lists of its own, a package gets no codes line.
    if (package.ownCodes) {
        out += L"        codes    success " + CodeText(package.successCodes, L", ") +
               L"; restart " + CodeText(package.restartCodes, L", ") + L"\r\n";
    }
    // These are the log lines planned for the package. Line strips their endings, and the report
    // adds its own.
    for (const std::wstring& line : package.log) {
        out += L"        log      " + Line(line) + L"\r\n";
    }
    return out;
}

std::wstring FormatPackages(const RunPlan& plan)
{
    std::wstring out = L"\r\nPackages, in order (a package whose program starts is taken to succeed)\r\n";
    // The loops below still run in this case, so any packages the plan holds are listed, but
    // without the column headings.
    if (!plan.catalogueRead) {
        out += L"  the catalogue cannot be read: Setup.exe ends with 1603 (see the errors)\r\n";
    }
    // The widths start at the lengths of the headings, Name (4) and Section (7), and grow to the
    // longest entry. With Runtime as the longest name, nameWidth becomes 7 and the column 9, which
    // leaves two blanks before the verdict.
    size_t nameWidth = 4;
    size_t sectionWidth = 7;
    for (const PackagePlan& package : plan.packages) {
        nameWidth = std::max(nameWidth, package.name.size());
        sectionWidth = std::max(sectionWidth, package.section.size());
    }
    if (plan.catalogueRead) {
        // The number column takes six characters in both places: here they are written out, in the
        // rows they are two blanks and a number padded to 4.
        out += L"  #   " + Pad(L"Section", sectionWidth + 2) + Pad(L"Name", nameWidth + 2) +
               L"Verdict\r\n";
    }
    // Counted from 1 in list order, so a package listed twice has two numbers.
    int number = 0;
    for (const PackagePlan& package : plan.packages) {
        ++number;
        out += L"  " + Pad(std::to_wstring(number), 4) + Pad(package.section, sectionWidth + 2) +
               Pad(package.name, nameWidth + 2) + VerdictText(package.verdict) + L"\r\n";
        out += FormatPackage(package);
    }
    if (!plan.rollback.empty()) {
        out += L"  then the rollback undoes, newest first:";
        for (const std::wstring& name : plan.rollback) {
            // The last name is recognised by its address and not by its text, so two entries with
            // the same name still get their comma. This needs the loop variable to be a reference;
            // a copy would never have the address of the last element.
            out += L" " + name + (&name == &plan.rollback.back() ? L"" : L",");
        }
        out += L"\r\n";
    }
    return out;
}

std::wstring FormatFindings(const FindingList& findings)
{
    std::wstring out = L"\r\nFindings\r\n";
    if (findings.All().empty()) {
        out += L"  none\r\n";
    }
    size_t placeWidth = 0;
    for (const Finding& f : findings.All()) {
        // The 3 stands for the two brackets and the blank between section and key: SETUP with
        // SETUP_LOG gives 5 + 9 + 3 = 17, the length of [SETUP] SETUP_LOG. For a finding without a
        // section, (file) can exceed this measure, and Pad then still leaves one blank.
        placeWidth = std::max(placeWidth, f.section.size() + f.key.size() + 3);
    }
    // Findings keep the order of the list; they are not sorted by severity or section.
    for (const Finding& f : findings.All()) {
        std::wstring place = f.section.empty() ? L"(file)" : L"[" + f.section + L"]";
        if (!f.key.empty()) {
            place += L" " + f.key;
        }
        out += L"  " + Pad(SeverityText(f.severity), 9) +
               Pad(place, placeWidth + 1) + f.message + L"\r\n";
    }
    // Errors and warnings are counted even when there are none, while notes are mentioned only
    // when there are some.
    out += L"\r\n" + std::to_wstring(findings.Errors()) + L" error(s), " +
           std::to_wstring(findings.Warnings()) + L" warning(s)" +
           (findings.Notes() == 0 ? L"" : L", " + std::to_wstring(findings.Notes()) + L" note(s)") +
           L"\r\n";
    return out;
}

}  // namespace

// Only for a registering setup: its entry, kept copy and removal, and the three fields a
// deployment tool asks for, each on a line of its own to be copied as it stands.
std::wstring FormatSuite(const SuitePlan& suite)
{
    // An empty text, not a heading without lines, so FormatReport can append the result without
    // asking.
    if (!suite.registers) {
        return L"";
    }
    std::wstring out = L"\r\nSuite\r\n";
    // An empty entryKey means that the run cannot register the suite. The rest is still printed,
    // commands included.
    out += L"  entry                   " +
           (suite.entryKey.empty() ? std::wstring(L"none: the suite's code or version cannot be read")
                                   : suite.entryKey + L" (" + suite.view + L")") + L"\r\n";
    if (!suite.keptFolder.empty()) {
        out += L"  kept copy               " + suite.keptFolder + L"\r\n";
    }
    out += L"  registered now          " +
           (suite.registered ? L"version " + suite.registeredVersion + L", kept in " +
                                   suite.registeredKeptFolder
                             : std::wstring(L"no")) + L"\r\n";
    if (suite.registered) {
        out += L"  /Uninstall now\r\n";
        // An unreadable record is tested first: it may leave the uninstall list empty too, and
        // would otherwise be reported as nothing recorded, which promises a removal that ends with
        // 1603 instead.
        if (!suite.recordRead) {
            out += L"    the record cannot be read: Setup.exe /Uninstall ends with 1603\r\n";
        } else if (suite.uninstall.empty()) {
            out += L"    nothing recorded: the entry and the kept copy are removed\r\n";
        }
        for (const SuitePackagePlan& package : suite.uninstall) {
            // Sections up to 20 characters line up; a longer one pushes its verdict to the right,
            // with blanks still between them.
            out += L"    " + Pad(package.section, 20) + L"  " + package.verdict + L"\r\n";
        }
    }
    out += L"\r\nDeployment tool, ready to paste\r\n";
    out += L"  install command         " + suite.installCommand + L"\r\n";
    out += L"  uninstall command       " + suite.uninstallCommand + L"\r\n";
    // The rule is left out when the plan has none, so an empty line is not copied into a
    // deployment tool.
    if (!suite.detection.empty()) {
        out += L"  detection rule          " + suite.detection + L"\r\n";
    }
    return out;
}

// The findings are appended on either path, since without a plan they are all that explains why
// there is none. The first two lines name the settings file and the setup folder, so a report
// copied elsewhere still tells which setup it belongs to.
std::wstring FormatReport(const std::wstring& settingsPath, const RunPlan* plan,
                          const FindingList& findings)
{
    std::wstring out = L"Settings  " + settingsPath + L"\r\n";
    out += L"Folder    " + std::wstring(SetupFolder()) + L"\r\n";
    if (plan != nullptr) {
        out += FormatPreflight(plan->preflight);
        out += FormatRunOptions(*plan);
        out += FormatPackages(*plan);
        out += FormatSuite(plan->suite);
    }
    return out + FormatFindings(findings);
}
