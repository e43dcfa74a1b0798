// What must hold before anything is installed: one setup at a time, a recent enough Windows,
// the rights the settings require, a product not installed yet, and the start-up notice.
#pragma once

#include <windows.h>

#include "config/Package.h"

class SetupOptions;

// ERROR_SUCCESS when the run may go on; otherwise the exit code the run ends with (1618 for
// another setup, 1603 for the rest). Each refusal is logged and, unless the run is silent,
// shown; the log stays open for its teardown at process exit.
int RunPreflightChecks(HINSTANCE moduleInstance, const SetupOptions& options, bool windows9x,
                       DWORD majorVersion);

// Reads SETUP_PRODUCT_CODE (cut to its first 38 characters) into the code (of
// kProductCodeCapacity) and asks whether
// that product is installed; false without a code.
bool IsConfiguredProductInstalled(wchar_t* productCode);

// Whether the start-up notice is asked: not with the quiet switch, not when silent, and only
// when the settings ask for it.
bool IsNoticeAsked(const SetupOptions& options);
