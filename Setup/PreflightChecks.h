// What must hold before anything is installed: one setup at a time, a recent enough Windows,
// the rights the settings require, a product not installed yet, and the start-up notice.
#pragma once

#include <windows.h>

class SetupOptions;

constexpr size_t kProductCodeCapacity = 39;

// ERROR_SUCCESS when the run may go on; otherwise the exit code the run ends with (1618 for
// another setup, 1603 for the rest). Each refusal is logged and, unless the run is silent,
// shown; the log stays open for its teardown at process exit.
int RunPreflightChecks(HINSTANCE moduleInstance, const SetupOptions& options, bool windows9x,
                       DWORD majorVersion);
