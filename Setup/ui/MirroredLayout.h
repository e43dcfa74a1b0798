// Windows for a language written from right to left: every window the process makes from now
// on is laid out mirrored, its controls from the right and the progress bar filling leftwards.
#pragma once

// False where Windows cannot mirror windows (before Windows 2000, or without the call).
bool MirrorWindowsOfProcess();
