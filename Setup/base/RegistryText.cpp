#include "RegistryText.h"

LONG ReadRegistryText(HKEY key, const wchar_t* name, wchar_t* text, size_t capacity)
{
    text[0] = L'\0';
    DWORD type = 0;
    // The value holds its terminating zero, or may lack it: both fit a field of its length.
    DWORD size = static_cast<DWORD>(capacity * sizeof(wchar_t));
    const LONG result =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    if (result != ERROR_SUCCESS || type != REG_SZ) {
        text[0] = L'\0';
        return result != ERROR_SUCCESS ? result : ERROR_INVALID_DATA;
    }
    const size_t count = size / sizeof(wchar_t);
    if (count > 0 && text[count - 1] == L'\0') {
        return ERROR_SUCCESS;
    }
    if (count >= capacity) {
        text[0] = L'\0';
        return ERROR_MORE_DATA;
    }
    text[count] = L'\0';
    return ERROR_SUCCESS;
}
