/*
 * The process entry point: what RunSetupProgram returns becomes the exit code.
 */
#include "SetupRun.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    return RunSetupProgram(instance);
}
