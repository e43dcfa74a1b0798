#include "ProgramPath.h"

#include "../base/PathText.h"
#include "../base/SetupTexts.h"
#include "../base/Text.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace {

ProgramPresenceFunction g_programPresence = PathExists;

// The program path joined to the setup folder. The path functions work on MAX_PATH buffers; a
// join that does not fit there is refused rather than passed on as a shortened path. An
// absolute path is taken alone by the join and cut there as the platform cuts it, so one too
// long for a Windows path is refused before it.
bool JoinToSetupFolder(const wchar_t* programPath, wchar_t* joined)
{
    return TextLength(programPath) < MAX_PATH && CopyTextWhole(joined, MAX_PATH, SetupFolder()) &&
           JoinPath(joined, programPath);
}

}  // namespace

void SetProgramPresence(ProgramPresenceFunction presence)
{
    g_programPresence = presence;
}

bool ExpandProgramPath(const wchar_t* programPath, wchar_t* expanded)
{
    const DWORD needed =
        ExpandEnvironmentStringsW(programPath, expanded, static_cast<DWORD>(kResolvedPathCapacity));
    return needed != 0 && needed <= kResolvedPathCapacity;
}

bool ResolveProgramPath(const wchar_t* programPath, wchar_t* resolved)
{
    std::memset(resolved, 0, kResolvedPathCapacity * sizeof(wchar_t));
    // References are expanded before the path is looked for: %ProgramFiles%\Vendor\uninst.exe
    // names a file there, not one under the setup folder.
    wchar_t path[kResolvedPathCapacity];
    if (!ExpandProgramPath(programPath, path)) {
        return false;
    }
    if (g_programPresence(path)) {
        if (!CopyTextWhole(resolved, kResolvedPathCapacity, path)) {
            return false;
        }
    } else {
        wchar_t joined[MAX_PATH];
        if (!JoinToSetupFolder(path, joined)) {
            return false;
        }
        CopyText(resolved, kResolvedPathCapacity, joined);
    }
    if (std::wcschr(resolved, L' ') == nullptr) {
        return true;
    }
    // Quoted here, within the resolved path's own capacity: the platform's quoting works on
    // MAX_PATH buffers and refuses a path of 257 characters or more, which fits a command
    // line well with its quotes.
    wchar_t unquoted[kResolvedPathCapacity];
    CopyText(unquoted, kResolvedPathCapacity, resolved);
    return FormatText(resolved, kResolvedPathCapacity, L"\"%s\"", unquoted);
}
