/*
 * Turns a program path into an ordered run of candidate files and hands them one by one to a
 * callback, whose true ends the walk. That true passes unchanged through the nested visitors, so
 * the order of the calls and of the || operands is the search order itself. FindFileThatRuns
 * resolves the path, takes its quotes off and starts the walk with a visitor that writes the first
 * existing file into the caller's buffer. Nothing is kept between calls: the current directory and
 * PATH are read anew on each walk.
 */
#include "ProgramSearch.h"

#include "../base/FolderLevels.h"
#include "../base/Holders.h"
#include "../base/SetupTexts.h"
#include "../base/Text.h"
#include "ProgramPath.h"

namespace {

// A folder of PATH may be as long as it likes; a candidate that does not fit here cannot be
// opened by its name either.
constexpr size_t kCandidateCapacity = 2 * kResolvedPathCapacity;

// Dots in folder names do not count: tools.v2\setup has no extension, while a name ending in a
// bare dot has one.
bool HasExtension(const wchar_t* path)
{
    const wchar_t* lastPart = path;
    for (const wchar_t* c = path; *c != L'\0'; ++c) {
        if (IsPathSeparator(*c)) {
            lastPart = c + 1;
        }
    }
    for (; *lastPart != L'\0'; ++lastPart) {
        if (*lastPart == L'.') {
            return true;
        }
    }
    return false;
}

// Names the start takes from the current directory alone.
bool IsExplicitPath(const wchar_t* program)
{
    if (program[0] == L'\0') {
        return false;
    }
    if (IsPathSeparator(program[0]) || program[1] == L':') {
        return true;
    }
    // The character after the dots must end the part, so .tools\a.exe is no explicit path and goes
    // through the search folders.
    const bool dot = program[0] == L'.' && (program[1] == L'\0' || IsPathSeparator(program[1]));
    const bool dotDot = program[0] == L'.' && program[1] == L'.' &&
                        (program[2] == L'\0' || IsPathSeparator(program[2]));
    return dot || dotDot;
}

bool VisitFullPath(const wchar_t* path, ProgramCandidateVisit visit, void* context)
{
    // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
    // more means full was not filled; the path then goes to the visit as written.
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    return visit(length == 0 || length >= MAX_PATH ? path : full, context);
}

// The name in a folder of the given length (not always ended by a zero: PATH's entries).
bool VisitInFolder(const wchar_t* folder, size_t length, const wchar_t* name,
                   ProgramCandidateVisit visit, void* context)
{
    wchar_t candidate[kCandidateCapacity];
    if (length >= kCandidateCapacity) {
        return false;
    }
    // The capacity of length + 1 is what ends the copy, since a PATH entry runs on into the next
    // one. The check above keeps it within the buffer; a folder too long is passed over and the
    // search goes on.
    CopyText(candidate, length + 1, folder);
    const wchar_t* separator = length == 0 || IsPathSeparator(folder[length - 1]) ? L"" : L"\\";
    if (!FormatText(candidate + length, kCandidateCapacity - length, L"%s%s", separator, name)) {
        return false;
    }
    return visit(candidate, context);
}

bool VisitInPathFolders(const wchar_t* name, ProgramCandidateVisit visit, void* context)
{
    const DWORD needed = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    TextBuffer path;
    // The first call counts the ending zero and a successful second one does not, so a result not
    // below needed means PATH grew in between.
    if (needed == 0 || !path.Allocate(needed) ||
        GetEnvironmentVariableW(L"PATH", path.Get(), needed) >= needed) {
        return false;
    }
    const wchar_t* entry = path.Get();
    for (;;) {
        const wchar_t* end = entry;
        while (*end != L'\0' && *end != L';') {
            ++end;
        }
        const wchar_t* first = entry;
        size_t length = static_cast<size_t>(end - entry);
        if (length >= 2 && first[0] == L'"' && first[length - 1] == L'"') {
            ++first;
            length -= 2;
        }
        // An empty entry, or one of two quotes alone, is skipped: with length 0 the bare name
        // would be tried against the current directory again.
        if (length != 0 && VisitInFolder(first, length, name, visit, context)) {
            return true;
        }
        if (*end == L'\0') {
            return false;
        }
        entry = end + 1;
    }
}

bool VisitInSearchFolders(const wchar_t* name, const wchar_t* programFolder,
                          ProgramCandidateVisit visit, void* context)
{
    if (VisitInFolder(programFolder, TextLength(programFolder), name, visit, context)) {
        return true;
    }
    wchar_t folder[MAX_PATH];
    const DWORD current = GetCurrentDirectoryW(MAX_PATH, folder);
    // Length 0 makes the candidate the name alone, which still resolves against the current
    // directory when that folder's path does not fit here.
    const size_t currentLength = current == 0 || current >= MAX_PATH ? 0 : current;
    if (VisitInFolder(folder, currentLength, name, visit, context)) {
        return true;
    }
    const UINT system = GetSystemDirectoryW(folder, MAX_PATH);
    if (system != 0 && system < MAX_PATH && VisitInFolder(folder, system, name, visit, context)) {
        return true;
    }
    const UINT windows = GetWindowsDirectoryW(folder, MAX_PATH);
    if (windows != 0 && windows < MAX_PATH) {
        // The folder has at most MAX_PATH - 1 characters; \system adds 7 and the ending zero 1, so
        // 8 more are enough.
        wchar_t sixteenBit[MAX_PATH + 8];
        FormatText(sixteenBit, MAX_PATH + 8, IsPathSeparator(folder[windows - 1]) ? L"%ssystem"
                                                                              : L"%s\\system",
                   folder);
        if (VisitInFolder(sixteenBit, TextLength(sixteenBit), name, visit, context) ||
            VisitInFolder(folder, windows, name, visit, context)) {
            return true;
        }
    }
    return VisitInPathFolders(name, visit, context);
}

// The context is the caller's buffer of MAX_PATH characters. A file whose full path does not fit
// still ends the search, with the buffer empty: going on would name a later file than the one the
// start takes.
bool TakeFirstThatExists(const wchar_t* candidate, void* context)
{
    if (GetFileAttributesW(candidate) == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    wchar_t* file = static_cast<wchar_t*>(context);
    const DWORD length = GetFullPathNameW(candidate, MAX_PATH, file, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        file[0] = L'\0';
    }
    return true;
}

}  // namespace

bool VisitProgramCandidates(const wchar_t* program, const wchar_t* programFolder,
                            ProgramCandidateVisit visit, void* context)
{
    const bool bare = !HasExtension(program);
    wchar_t withExtension[kResolvedPathCapacity + 4];
    const bool extended = FormatText(withExtension, kResolvedPathCapacity + 4, L"%s.exe", program);
    if (IsExplicitPath(program)) {
        return VisitFullPath(program, visit, context) ||
               (bare && extended && VisitFullPath(withExtension, visit, context));
    }
    // The whole search runs with .exe before the name as written is tried: for setup, a setup.exe
    // in the last PATH folder comes before a plain setup in the program's folder.
    return (bare && extended && VisitInSearchFolders(withExtension, programFolder, visit, context)) ||
           VisitInSearchFolders(program, programFolder, visit, context);
}

bool CommandLineProgramPath(const wchar_t* programPath, wchar_t* program, bool* quoted)
{
    *quoted = false;
    if (!ResolveProgramPath(programPath, program)) {
        program[0] = L'\0';
        return false;
    }
    const size_t length = TextLength(program);
    if (length >= 2 && program[0] == L'"' && program[length - 1] == L'"') {
        *quoted = true;
        // Shifts left in place: "a b" with its quotes has length 5, so three characters move and
        // the zero lands at index 3.
        for (size_t i = 0; i + 2 < length; ++i) {
            program[i] = program[i + 1];
        }
        program[length - 2] = L'\0';
    }
    return true;
}

bool FindFileThatRuns(const wchar_t* programPath, bool windowsInstaller, wchar_t* file)
{
    file[0] = L'\0';
    wchar_t program[kResolvedPathCapacity];
    bool quoted = false;
    if (!CommandLineProgramPath(programPath, program, &quoted)) {
        return false;
    }
    const bool found = windowsInstaller
                           ? VisitFullPath(program, TakeFirstThatExists, file)
                           : VisitProgramCandidates(program, SetupFolder(), TakeFirstThatExists, file);
    // An empty file here means the search ended on a path that did not fit.
    return found && file[0] != L'\0';
}
