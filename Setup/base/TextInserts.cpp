/*
 * Reduces a format text to the letters of its inserts, so that two texts can be compared by what
 * they take from the argument list.
 */
#include "TextInserts.h"

#include "Text.h"

#include <cwchar>

bool ReadTextInserts(const wchar_t* text, wchar_t* inserts, size_t capacity)
{
    if (capacity == 0) {
        return false;
    }
    size_t count = 0;
    inserts[0] = L'\0';
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c != L'%') {
            continue;
        }
        // At a lone "%" at the end this lands on the terminating zero, which the test below
        // refuses before the loop could step past it.
        ++c;
        if (*c == L'%') {
            continue;
        }
        // One place stays free for the terminating zero: a capacity of 8 holds seven inserts, and
        // the eighth fails.
        if ((*c != L's' && *c != L'u') || count + 1 >= capacity) {
            inserts[count] = L'\0';
            return false;
        }
        inserts[count++] = *c;
        inserts[count] = L'\0';
    }
    return true;
}

bool HasSameInserts(const wchar_t* replacement, const wchar_t* original)
{
    wchar_t wanted[kTextInsertsCapacity];
    wchar_t given[kTextInsertsCapacity];
    return ReadTextInserts(original, wanted, kTextInsertsCapacity) &&
           ReadTextInserts(replacement, given, kTextInsertsCapacity) &&
           std::wcscmp(wanted, given) == 0;
}
