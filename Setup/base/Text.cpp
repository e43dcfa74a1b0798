#include "Text.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

bool CopyText(wchar_t* destination, size_t capacity, const wchar_t* source)
{
    if (capacity == 0) {
        return false;
    }
    size_t i = 0;
    for (; i + 1 < capacity && source[i] != L'\0'; ++i) {
        destination[i] = source[i];
    }
    destination[i] = L'\0';
    return source[i] == L'\0';
}

bool CopyTextWhole(wchar_t* destination, size_t capacity, const wchar_t* source)
{
    if (TextLength(source) + 1 > capacity) {
        return false;
    }
    return CopyText(destination, capacity, source);
}

bool FormatTextV(wchar_t* destination, size_t capacity, const wchar_t* format, va_list arguments)
{
    if (capacity == 0) {
        return false;
    }
    // The runtime's own _vsnwprintf keeps the platform's rule that "%s" in a wide format takes
    // a wide text. It returns a negative count when the result does not fit and then leaves
    // the buffer unterminated; a result of exactly the capacity is unterminated too.
    const int written = _vsnwprintf(destination, capacity, format, arguments);
    if (written < 0 || static_cast<size_t>(written) >= capacity) {
        destination[capacity - 1] = L'\0';
        return false;
    }
    return true;
}

bool FormatText(wchar_t* destination, size_t capacity, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const bool fit = FormatTextV(destination, capacity, format, arguments);
    va_end(arguments);
    return fit;
}

size_t TextLength(const wchar_t* text)
{
    return std::wcslen(text);
}

bool TextEqualsIgnoreCase(const wchar_t* left, const wchar_t* right)
{
    return lstrcmpiW(left, right) == 0;
}
