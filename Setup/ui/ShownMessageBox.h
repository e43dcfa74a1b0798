// A message box of the setup: its caption, and the reading order of the language spoken.
#pragma once

#include <windows.h>

int ShowMessageBox(const wchar_t* message, UINT style);
