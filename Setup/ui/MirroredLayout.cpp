#include "MirroredLayout.h"

#include <windows.h>

#include "../base/SystemLibrary.h"

namespace {

using SetDefaultLayoutCall = BOOL(WINAPI*)(DWORD);
constexpr DWORD kLayoutRightToLeft = 0x00000001;  // LAYOUT_RTL

}  // namespace

bool MirrorWindowsOfProcess()
{
    // Looked up, so that the program still starts on Windows that have no such call.
    const SetDefaultLayoutCall setLayout = FindFunction<SetDefaultLayoutCall>(
        GetModuleHandleW(L"user32.dll"), "SetProcessDefaultLayout");
    return setLayout != nullptr && setLayout(kLayoutRightToLeft) != FALSE;
}
