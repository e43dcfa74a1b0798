// The language step of a run, before its first window: which language it speaks, the
// engineer's own texts over it, the windows mirrored for a language written from right to left,
// and one line of the log that says which language and why.
#pragma once

#include <windows.h>

class SetupLog;

void SpeakRunLanguage(HINSTANCE moduleInstance, SetupLog& log);
