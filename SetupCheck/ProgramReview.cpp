/*
 * Checks the programs a package section names in INSTALL_CMD and INSTALL_UNDO_CMD and turns what
 * their start would meet into findings. ReviewPrograms reads the raw values, settles once whether
 * msiexec is involved and sends each program one of two ways: an undo program that the install may
 * still write gets a note, any other goes through FindCommandStart and gets an error unless it
 * starts. Nothing is kept between calls; the finding list is the only output.
 */
#include "ProgramReview.h"

#include "CheckerBasics.h"
#include "ProgramStart.h"
#include "base/SetupTexts.h"
#include "config/Package.h"
#include "engine/CommandKind.h"
#include "engine/ProgramPath.h"

namespace {

// The file a program path names, found as the start finds it: a folder or a file that is no
// program fails the package as surely as a missing one.
void ReviewProgram(const std::wstring& section, const wchar_t* key, const std::wstring& program,
                   bool windowsInstaller, FindingList& findings)
{
    // One program gives at most one error, and one that starts gives none. The order of the tests
    // matters: a folder named without quotes comes back as NotFound with namesFolder set, so the
    // folder is asked about before NotFound, or the message would say that nothing was found.
    const ProgramStart start = FindCommandStart(program.c_str(), windowsInstaller);
    if (start.outcome == StartOutcome::NotAProgram) {
        findings.Error(Rule::NotAProgram, section, key,
                       Quoted(start.file) + L" is neither a Windows program nor a batch file "
                       L"(.bat, .cmd): Windows cannot start it and the package fails with 193. "
                       L"Name the installer program, or an .msi package.");
    } else if (start.namesFolder) {
        findings.Error(Rule::ProgramIsFolder, section, key,
                       Quoted(program) + L" names the folder " + Quoted(start.file) +
                           L", which cannot be started: the package fails. Name the program "
                           L"inside it.");
    } else if (start.outcome == StartOutcome::NotFound) {
        wchar_t expanded[kResolvedPathCapacity];
        // The expanded text is read only once the expansion has succeeded, hence the order of the
        // two conditions. It is shown in brackets only when it differs: %TEMP%\\a.exe is followed
        // by its path on this machine, a plain a.exe is not repeated.
        const bool changed = ExpandProgramPath(program.c_str(), expanded) && program != expanded;
        findings.Error(Rule::ProgramNotFound, section, key,
                       Quoted(program) + (changed ? L" (" + Quoted(expanded) + L" here)" : L"") +
                           L" is found neither in the current directory nor in the setup folder " +
                           Quoted(SetupFolder()) + L". Put it beside Setup.exe or correct the name.");
    }
}

// The undo program is looked for only when the rollback runs it, after the install.
void NoteProgramWrittenLater(const std::wstring& section, const std::wstring& program,
                             const std::wstring& expanded, FindingList& findings)
{
    findings.Note(Rule::UndoProgramWrittenLater, section, L"INSTALL_UNDO_CMD",
                  Quoted(program) + (expanded == program ? L"" : L" is " + Quoted(expanded) +
                                                                     L" here; it") +
                      L" is not there now. That is no mistake when this package's install "
                      L"writes it: Setup.exe looks for it only when the rollback runs it. "
                      L"Should it be missing then, the undo fails.");
}

}  // namespace

void ReviewPrograms(const std::wstring& section, FindingList& findings)
{
    const wchar_t* s = section.c_str();
    // INSTALL_CMD decides for both commands: when it is a Windows Installer command, the undo
    // value too is looked up as a package file for msiexec and not searched for as a program.
    const bool windowsInstaller = IsWindowsInstallerCommand(RawValue(s, L"INSTALL_CMD").c_str());
    for (const wchar_t* key : {L"INSTALL_CMD", L"INSTALL_UNDO_CMD"}) {
        // A longer value is judged by its first kCommandTextCapacity - 1 characters; the last
        // place of the field belongs to the closing null.
        const std::wstring program = RawValue(s, key).substr(0, kCommandTextCapacity - 1);
        if (program.empty()) {
            continue;
        }
        const bool undo = SameText(key, L"INSTALL_UNDO_CMD");
        // Only the undo program may be absent without an error. An empty answer (a relative path,
        // one that cannot be expanded, or a program that exists already) sends it through the same
        // judgement as the install program.
        const std::wstring later = undo ? ProgramWrittenLater(program.c_str()) : std::wstring();
        if (!later.empty()) {
            NoteProgramWrittenLater(section, program, later, findings);
            continue;
        }
        ReviewProgram(section, key, program, windowsInstaller, findings);
    }
}
