/*
 * Turns the text of a setting into a list of 32-bit exit codes. ReadExitCodeListSetting fetches
 * the value and hands it to ParseExitCodeList, which cuts it at separators and gives each piece to
 * ParseCode. The count is written last, so Contains finds nothing in a list that was refused.
 */
#include "ExitCodeList.h"

#include "../base/Text.h"
#include "SetupIni.h"

namespace {

bool IsCodeSeparator(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L',' || c == L';';
}

int DigitValue(wchar_t c, unsigned base)
{
    // 99 is above either base, so a character that is no digit ends as -1.
    unsigned digit = 99;
    if (c >= L'0' && c <= L'9') {
        digit = c - L'0';
    } else if ((c | 0x20) >= L'a' && (c | 0x20) <= L'f') {
        digit = (c | 0x20) - L'a' + 10;
    }
    return digit < base ? static_cast<int>(digit) : -1;
}

// One entry, from begin up to end.
bool ParseCode(const wchar_t* begin, const wchar_t* end, unsigned long& code)
{
    const bool negative = *begin == L'-';
    unsigned base = 10;
    if (negative) {
        // A minus sign rules out the hexadecimal form: in "-0x5" the x is refused as a decimal
        // digit.
        ++begin;
    } else if (end - begin > 2 && begin[0] == L'0' && (begin[1] | 0x20) == L'x') {
        base = 16;
        begin += 2;
    }
    if (begin == end) {
        return false;
    }
    // The limit is tested after every digit, which also keeps the 64-bit value from overflowing.
    const unsigned long long limit = negative ? 0x80000000ull : 0xFFFFFFFFull;
    unsigned long long value = 0;
    for (; begin != end; ++begin) {
        const int digit = DigitValue(*begin, base);
        if (digit < 0) {
            return false;
        }
        value = value * base + static_cast<unsigned>(digit);
        if (value > limit) {
            return false;
        }
    }
    // "-1" becomes 4294967295, the unsigned form in which Contains compares codes.
    code = static_cast<unsigned long>(negative ? 0ull - value : value);
    return true;
}

}  // namespace

bool ExitCodeList::Contains(unsigned long code) const
{
    for (int i = 0; i < count; ++i) {
        if (codes[i] == code) {
            return true;
        }
    }
    return false;
}

CodeListRead ParseExitCodeList(const wchar_t* text, ExitCodeList& list)
{
    list.count = 0;
    // The codes are kept only once all of them are read: until then the count stays 0.
    int entries = 0;
    for (const wchar_t* cursor = text;;) {
        while (IsCodeSeparator(*cursor)) {
            ++cursor;
        }
        if (*cursor == L'\0') {
            break;
        }
        const wchar_t* start = cursor;
        while (*cursor != L'\0' && !IsCodeSeparator(*cursor)) {
            ++cursor;
        }
        // Tested before parsing, so a 17th entry gives TooMany even if it is no code, and nothing
        // is written past the array.
        if (entries == kExitCodeListCapacity) {
            return CodeListRead::TooMany;
        }
        if (!ParseCode(start, cursor, list.codes[entries])) {
            return CodeListRead::Unreadable;
        }
        ++entries;
    }
    list.count = entries;
    return entries == 0 ? CodeListRead::Absent : CodeListRead::Read;
}

CodeListRead ReadExitCodeListSetting(const wchar_t* section, const wchar_t* key,
                                     ExitCodeList& list)
{
    wchar_t value[kSettingValueCapacity];
    list.count = 0;
    if (!GetSetupIni().ReadSettingString(section, key, value, kSettingValueCapacity)) {
        return CodeListRead::Absent;
    }
    if (TextLength(value) >= kSettingValueCapacity - 1) {
        return CodeListRead::Unreadable;
    }
    return ParseExitCodeList(value, list);
}
