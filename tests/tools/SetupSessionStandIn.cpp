// Setup.exe with two system answers replaced, for what Wine cannot show: every Wine process is
// in session 1, and any process may open any other. Everything else is the setup's own code.
//
//   SETUP_TEST_SESSION0    when set, the run is taken for one of the system account in session
//                          0, where nobody sees its windows
//   SETUP_TEST_UNOPENABLE  an image name (any case): processes of it cannot be opened by the
//                          run (error 5), as another user's elevated program on Windows
#include "SetupRun.h"
#include "checks/InteractiveSession.h"
#include "checks/RunningPrograms.h"

#include <windows.h>

namespace {

wchar_t g_unopenable[MAX_PATH];

bool NobodySees()
{
    return false;
}

HANDLE OpenUnlessListed(DWORD access, DWORD processId, const wchar_t* image)
{
    if (g_unopenable[0] != L'\0' && lstrcmpiW(image, g_unopenable) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return OpenProcess(access, FALSE, processId);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    wchar_t value[8];
    if (GetEnvironmentVariableW(L"SETUP_TEST_SESSION0", value, 8) != 0) {
        SetInteractiveSessionQuestion(NobodySees);
    }
    if (GetEnvironmentVariableW(L"SETUP_TEST_UNOPENABLE", g_unopenable, MAX_PATH) != 0) {
        SetProcessOpen(OpenUnlessListed);
    }
    return RunSetupProgram(instance);
}
