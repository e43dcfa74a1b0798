// A wait on one handle that keeps the progress window answering: the wait for a package's
// program and the wait for a busy Windows Installer.
#pragma once

#include <windows.h>

// Waits for the handle up to the time given, or until messages arrive; those are then all
// handed on before it returns. The wait's own result: WAIT_OBJECT_0 or WAIT_ABANDONED_0 for the
// handle, WAIT_OBJECT_0 + 1 for messages, WAIT_TIMEOUT, or WAIT_FAILED.
DWORD WaitOnceHandingOnMessages(HANDLE handle, DWORD milliseconds);

// Waits that long, handing on every message that arrives meanwhile.
void PauseHandingOnMessages(DWORD milliseconds);
