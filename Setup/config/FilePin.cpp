/*
 * Records a pin as given even when its text is malformed.
 */
#include "FilePin.h"

void FilePin::Read(const wchar_t* text)
{
    given = true;
    wellFormed = ReadSha256Text(text, pinned);
}
