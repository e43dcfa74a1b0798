// The language step of a run, before its first window: which language it speaks, the
// engineer's own texts over it, the windows mirrored for a language written from right to left,
// and one line of the log that says which language and why.
#pragma once

#include <windows.h>

class SetupLog;

void SpeakRunLanguage(HINSTANCE moduleInstance, SetupLog& log);

// The engineer's own texts for a run that speaks the tag's language, read without a log: for
// the checker, whose plan logs and shows what a run would.
void ReadEngineerTexts(HINSTANCE moduleInstance, const wchar_t* tag);
