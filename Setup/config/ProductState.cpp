/*
 * Looks up the query function in msi.dll at run time and turns the state it returns into a yes or
 * no; a lookup that fails counts as not installed.
 */
#include "ProductState.h"

#include "../base/Holders.h"
#include "../base/SystemLibrary.h"

namespace {
using MsiQueryProductStateFunction = INT(WINAPI*)(const wchar_t*);
constexpr INT kInstallStateAdvertised = 1;
constexpr INT kInstallStateDefault = 5;
}  // namespace

bool IsProductInstalled(const wchar_t* productCode)
{
    const auto query = FindFunction<MsiQueryProductStateFunction>(KeepSystemLibrary(L"msi.dll"),
                                                                  "MsiQueryProductStateW");
    if (query == nullptr) {
        return false;
    }
    const INT state = query(productCode);
    // Any other state, 2 (absent) among them, is a no.
    return state == kInstallStateAdvertised || state == kInstallStateDefault;
}
