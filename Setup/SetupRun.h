// The whole run: the start (library search, caption, command line, settings file), then the
// setup run.
#pragma once

#include <windows.h>

// From the start of the program to its exit code (0, 1603 or 1618).
int RunSetupProgram(HINSTANCE moduleInstance);

// The setup run, once the settings file is open.
int RunSetup(HINSTANCE moduleInstance);
