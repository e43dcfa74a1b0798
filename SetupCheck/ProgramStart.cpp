/*
 * Finds out what a command would start, and with which code it would fail, by looking at the disk
 * only. A program path is first brought into the form it has in the command line, then either
 * resolved as one file for msiexec or handed to VisitProgramCandidates, which offers candidates to
 * TryCandidate until one exists. The result travels as a ProgramStart, which StartFailureCode
 * turns into a Windows error code. Apart from that, ProgramAssumedPresent replaces the presence
 * test of the program search for as long as it lives, through one path shared by the whole
 * process.
 */
#include "ProgramStart.h"

#include "base/FolderLevels.h"
#include "base/PathText.h"
#include "base/SetupTexts.h"
#include "engine/PreparedCommand.h"
#include "engine/ProgramSearch.h"

namespace {

DWORD Attributes(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str());
}

// The one path taken to exist, empty when there is none. It belongs to the living
// ProgramAssumedPresent; IsPresentOrAssumed has no context argument, so the path has to reach it
// from here.
std::wstring g_assumedPresent;

// The comparison ignores case but takes the path as text: another spelling of the same file, such
// as its short name, is left to PathExists.
bool IsPresentOrAssumed(const wchar_t* path)
{
    return (!g_assumedPresent.empty() && lstrcmpiW(path, g_assumedPresent.c_str()) == 0) ||
           PathExists(path);
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFolder(const std::wstring& path)
{
    return IsFolderPath(path.c_str());
}

// The length is compared first, since the subtraction would wrap around for a text shorter than
// the ending. For setup.bat and .bat, 9 - 4 = 5 leaves the last four characters to compare.
bool EndsWithIgnoreCase(const std::wstring& text, const wchar_t* end)
{
    const std::wstring tail = end;
    return text.size() >= tail.size() &&
           lstrcmpiW(text.substr(text.size() - tail.size()).c_str(), end) == 0;
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    // Zero means failure, and a value of MAX_PATH or more means that the buffer was too small and
    // holds no path. In both cases the path goes back as it was given, so a caller may still
    // receive a relative one.
    return length == 0 || length >= MAX_PATH ? path : std::wstring(full);
}

ProgramStart Judge(const std::wstring& file)
{
    ProgramStart start;
    start.file = file;
    DWORD type = 0;
    // GetBinaryTypeW fails for a batch file, which Windows starts through its command interpreter,
    // so the extension has to decide there. For any other file its success decides; the type it
    // reports is not used.
    const bool batch = EndsWithIgnoreCase(file, L".bat") || EndsWithIgnoreCase(file, L".cmd");
    start.outcome = batch || GetBinaryTypeW(file.c_str(), &type) ? StartOutcome::Starts
                                                                 : StartOutcome::NotAProgram;
    return start;
}

// What TryCandidate needs across its calls: whether the path had quotes, and the answer. When no
// candidate exists, found keeps its defaults: NotFound, an empty file and no folder.
struct CandidateSearch {
    bool quoted = false;
    ProgramStart found;
};

// The first candidate that exists ends the search: a file is judged, a folder fails the start.
bool TryCandidate(const wchar_t* candidate, void* context)
{
    CandidateSearch& search = *static_cast<CandidateSearch*>(context);
    // Returning true stops the search, so a later candidate cannot make up for an earlier folder
    // or for a file that is no program. The quotes choose the code for a folder: FolderQuoted
    // becomes 5 (access denied), while without quotes NotFound becomes 2.
    if (IsFolder(candidate)) {
        search.found = ProgramStart();
        search.found.outcome = search.quoted ? StartOutcome::FolderQuoted : StartOutcome::NotFound;
        search.found.file = FullPath(candidate);
        search.found.namesFolder = true;
        return true;
    }
    if (IsFile(candidate)) {
        search.found = Judge(FullPath(candidate));
        return true;
    }
    return false;
}

}  // namespace

ProgramStart FindProgramStart(const std::wstring& program, bool quoted,
                              const std::wstring& programFolder)
{
    CandidateSearch search;
    search.quoted = quoted;
    VisitProgramCandidates(program.c_str(), programFolder.c_str(), TryCandidate, &search);
    return search.found;
}

// No candidates are tried here: a relative path is resolved against the current directory alone. A
// file that exists counts as starting, whatever it contains; a folder keeps the outcome NotFound
// and is told apart by namesFolder.
ProgramStart FindWindowsInstallerPackage(const std::wstring& path)
{
    ProgramStart found;
    const std::wstring full = FullPath(path);
    found.namesFolder = IsFolder(full);
    if (found.namesFolder) {
        found.file = full;
    } else if (IsFile(full)) {
        found.outcome = StartOutcome::Starts;
        found.file = full;
    }
    return found;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// StartOutcome grows. NotFound leaves it for the last return and gives 2; NotAProgram gives 193.
DWORD StartFailureCode(const ProgramStart& start)
{
    switch (start.outcome) {
    case StartOutcome::Starts: return ERROR_SUCCESS;
    case StartOutcome::NotAProgram: return ERROR_BAD_EXE_FORMAT;
    case StartOutcome::FolderQuoted: return ERROR_ACCESS_DENIED;
    case StartOutcome::NotFound: break;
    }
    return ERROR_FILE_NOT_FOUND;
}

ProgramStart FindCommandStart(const wchar_t* programPath, bool windowsInstaller)
{
    bool quoted = false;
    const std::wstring program = CommandLineProgram(programPath, &quoted);
    return windowsInstaller ? FindWindowsInstallerPackage(program)
                            : FindProgramStart(program, quoted, SetupFolder());
}

ProgramStart FindPreparedStart(const PreparedCommand& command)
{
    const std::wstring program = command.Program();
    return command.WindowsInstaller()
               ? FindWindowsInstallerPackage(program)
               : FindProgramStart(program, command.ProgramQuoted(), SetupFolder());
}

// The result of CommandLineProgramPath is not tested: the buffer itself carries the answer, as an
// empty text when the path does not fit. A caller that does not care about the quotes passes null.
std::wstring CommandLineProgram(const wchar_t* programPath, bool* quoted)
{
    wchar_t program[kResolvedPathCapacity];
    bool isQuoted = false;
    CommandLineProgramPath(programPath, program, &isQuoted);
    if (quoted != nullptr) {
        *quoted = isQuoted;
    }
    return program;
}

std::wstring ProgramWrittenLater(const wchar_t* programPath)
{
    wchar_t expanded[kResolvedPathCapacity];
    // The order protects the buffer, which is read only after a successful expansion. A relative
    // path is turned away because the search may find it in several places, so its absence from
    // one of them proves nothing. PathExists asks the disk directly, so a living
    // ProgramAssumedPresent does not change this answer.
    if (!ExpandProgramPath(programPath, expanded) || IsRelativePath(expanded) ||
        PathExists(expanded)) {
        return std::wstring();
    }
    return expanded;
}

// The path is stored before the test that reads it is put in place. Only one such object may live
// at a time: a second would overwrite the path of the first.
ProgramAssumedPresent::ProgramAssumedPresent(const std::wstring& path)
{
    g_assumedPresent = path;
    SetProgramPresence(IsPresentOrAssumed);
}

// Puts back PathExists, not whatever test stood there before, and empties the path afterwards, so
// the ending of any one object ends the assumption altogether.
ProgramAssumedPresent::~ProgramAssumedPresent()
{
    SetProgramPresence(PathExists);
    g_assumedPresent.clear();
}
