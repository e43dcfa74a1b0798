#include "MessageWait.h"

namespace {

// Keys, mouse moves and buttons, posted messages, timers, paint, sent messages, hot keys.
constexpr DWORD kWakeMask = QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON | QS_POSTMESSAGE | QS_TIMER |
                            QS_PAINT | QS_SENDMESSAGE | QS_HOTKEY;

}  // namespace

DWORD WaitOnceHandingOnMessages(HANDLE handle, DWORD milliseconds)
{
    const DWORD result = MsgWaitForMultipleObjects(handle != nullptr ? 1 : 0, &handle, FALSE,
                                                   milliseconds, kWakeMask);
    if (result == WAIT_OBJECT_0 + (handle != nullptr ? 1 : 0)) {
        // Every waiting message is handed on, not just one: the wait wakes only for input
        // that arrived since the queue was last looked at, so a mouse release queued behind
        // its press would otherwise sit there until the handle is signalled, and a click on
        // Cancel would be lost.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return result;
}

void PauseHandingOnMessages(DWORD milliseconds)
{
    const DWORD started = GetTickCount();
    for (DWORD elapsed = 0; elapsed < milliseconds; elapsed = GetTickCount() - started) {
        WaitOnceHandingOnMessages(nullptr, milliseconds - elapsed);
    }
}
