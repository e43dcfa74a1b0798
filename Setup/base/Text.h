// Bounded copies and formatting into fixed text fields. Nothing here writes past the
// capacity it is given; capacities count the terminating zero.
#pragma once

#include <cstdarg>
#include <cstddef>

// Copies the source into the destination. Returns true when it fit whole; otherwise the
// destination holds the first capacity - 1 characters and the result is false.
bool CopyText(wchar_t* destination, size_t capacity, const wchar_t* source);

// Copies the source only when it fits whole; otherwise leaves the destination untouched.
bool CopyTextWhole(wchar_t* destination, size_t capacity, const wchar_t* source);

// Formats with the wide printf rules ("%s" takes a UTF-16 text). Returns true when the result
// fit whole; otherwise the destination holds as much of it as fits and the result is false.
bool FormatText(wchar_t* destination, size_t capacity, const wchar_t* format, ...);
bool FormatTextV(wchar_t* destination, size_t capacity, const wchar_t* format, va_list arguments);

size_t TextLength(const wchar_t* text);
bool TextEqualsIgnoreCase(const wchar_t* left, const wchar_t* right);
