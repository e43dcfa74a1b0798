#include "ShownMessageBox.h"

#include "../base/ShownTexts.h"

int ShowMessageBox(const wchar_t* message, UINT style)
{
    // Mirroring lays the box out from the right; the reading order keeps a sentence's
    // punctuation and an inserted Latin name where a reader of Arabic or Hebrew expects them.
    const UINT reading = IsRightToLeftSpoken() ? MB_RTLREADING : 0;
    return MessageBoxW(nullptr, message, ShownCaption(), style | reading);
}
