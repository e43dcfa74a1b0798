#include "ProgramStart.h"

#include "FolderLevels.h"
#include "PathText.h"
#include "SetupTexts.h"
#include "engine/CommandRunner.h"


#include <vector>

namespace {

DWORD Attributes(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str());
}

std::wstring g_assumedPresent;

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

std::wstring LastPart(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool HasExtension(const std::wstring& path)
{
    return LastPart(path).find(L'.') != std::wstring::npos;
}

bool EndsWithIgnoreCase(const std::wstring& text, const wchar_t* end)
{
    const std::wstring tail = end;
    return text.size() >= tail.size() &&
           lstrcmpiW(text.substr(text.size() - tail.size()).c_str(), end) == 0;
}

// Names the start takes from the current directory alone.
bool IsExplicitPath(const std::wstring& program)
{
    if (program.empty()) {
        return false;
    }
    if (IsPathSeparator(program[0]) || (program.size() >= 2 && program[1] == L':')) {
        return true;
    }
    const bool dot = program[0] == L'.' && (program.size() == 1 || IsPathSeparator(program[1]));
    const bool dotDot = program.compare(0, 2, L"..") == 0 &&
                        (program.size() == 2 || IsPathSeparator(program[2]));
    return dot || dotDot;
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return length == 0 || length >= MAX_PATH ? path : std::wstring(full);
}

std::wstring Join(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty() || IsPathSeparator(folder.back())) {
        return folder + name;
    }
    return folder + L"\\" + name;
}

std::wstring CurrentDirectory()
{
    wchar_t folder[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(folder);
}

std::vector<std::wstring> SearchFolders(const std::wstring& programFolder)
{
    std::vector<std::wstring> folders = {programFolder, CurrentDirectory()};
    wchar_t folder[MAX_PATH];
    const UINT system = GetSystemDirectoryW(folder, MAX_PATH);
    if (system != 0 && system < MAX_PATH) {
        folders.push_back(folder);
    }
    const UINT windows = GetWindowsDirectoryW(folder, MAX_PATH);
    if (windows != 0 && windows < MAX_PATH) {
        folders.push_back(Join(folder, L"system"));
        folders.push_back(folder);
    }
    const DWORD needed = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (needed != 0) {
        std::vector<wchar_t> path(needed);
        GetEnvironmentVariableW(L"PATH", path.data(), needed);
        std::wstring list = path.data();
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(L';', start);
            if (end == std::wstring::npos) {
                end = list.size();
            }
            std::wstring entry = list.substr(start, end - start);
            if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') {
                entry = entry.substr(1, entry.size() - 2);
            }
            if (!entry.empty()) {
                folders.push_back(entry);
            }
            start = end + 1;
        }
    }
    return folders;
}

ProgramStart Judge(const std::wstring& file)
{
    ProgramStart start;
    start.file = file;
    DWORD type = 0;
    const bool batch = EndsWithIgnoreCase(file, L".bat") || EndsWithIgnoreCase(file, L".cmd");
    start.outcome = batch || GetBinaryTypeW(file.c_str(), &type) ? StartOutcome::Starts
                                                                 : StartOutcome::NotAProgram;
    return start;
}

// The first candidate that exists ends the search: a file is judged, a folder fails the start.
bool TryCandidate(const std::wstring& candidate, bool quoted, ProgramStart& found)
{
    if (IsFolder(candidate)) {
        found = ProgramStart();
        found.outcome = quoted ? StartOutcome::FolderQuoted : StartOutcome::NotFound;
        found.file = FullPath(candidate);
        found.namesFolder = true;
        return true;
    }
    if (IsFile(candidate)) {
        found = Judge(FullPath(candidate));
        return true;
    }
    return false;
}

}  // namespace

ProgramStart FindProgramStart(const std::wstring& program, bool quoted,
                              const std::wstring& programFolder)
{
    ProgramStart found;
    const bool bare = !HasExtension(program);
    if (IsExplicitPath(program)) {
        if (TryCandidate(FullPath(program), quoted, found)) {
            return found;
        }
        if (bare) {
            TryCandidate(FullPath(program + L".exe"), quoted, found);
        }
        return found;
    }
    std::vector<std::wstring> names;
    if (bare) {
        names.push_back(program + L".exe");
    }
    names.push_back(program);
    const std::vector<std::wstring> folders = SearchFolders(programFolder);
    for (const std::wstring& name : names) {
        for (const std::wstring& folder : folders) {
            if (TryCandidate(Join(folder, name), quoted, found)) {
                return found;
            }
        }
    }
    return found;
}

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

std::wstring CommandLineProgram(const wchar_t* programPath, bool* quoted)
{
    wchar_t resolved[kResolvedPathCapacity];
    std::wstring program = ResolveProgramPath(programPath, resolved) ? resolved : L"";
    const bool isQuoted = program.size() >= 2 && program.front() == L'"' && program.back() == L'"';
    if (isQuoted) {
        program = program.substr(1, program.size() - 2);
    }
    if (quoted != nullptr) {
        *quoted = isQuoted;
    }
    return program;
}

std::wstring ProgramWrittenLater(const wchar_t* programPath)
{
    wchar_t expanded[kResolvedPathCapacity];
    if (!ExpandProgramPath(programPath, expanded) || IsRelativePath(expanded) ||
        PathExists(expanded)) {
        return std::wstring();
    }
    return expanded;
}

ProgramAssumedPresent::ProgramAssumedPresent(const std::wstring& path)
{
    g_assumedPresent = path;
    SetProgramPresence(IsPresentOrAssumed);
}

ProgramAssumedPresent::~ProgramAssumedPresent()
{
    SetProgramPresence(PathExists);
    g_assumedPresent.clear();
}
