/*
 * Reads dotted versions from text, a number or two packed words into four parts, so that versions
 * from any of these can be compared with one another.
 */
#include "DetectionVersion.h"

namespace {

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

}  // namespace

size_t ReadDetectionVersion(const wchar_t* text, DetectionVersion& version)
{
    version = DetectionVersion();
    const wchar_t* p = text;
    while (*p == L' ' || *p == L'\t') {
        ++p;
    }
    if (!IsDigit(*p)) {
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        unsigned long long number = 0;
        for (; IsDigit(*p); ++p) {
            number = number * 10 + static_cast<unsigned>(*p - L'0');
            // Checked after each digit, so the 64-bit number cannot overflow however long the text
            // is.
            if (number > 0xFFFFFFFFull) {
                return 0;
            }
        }
        version.part[i] = static_cast<unsigned long>(number);
        // A point continues the version only when a number follows it.
        if (i == 3 || p[0] != L'.' || !IsDigit(p[1])) {
            break;
        }
        ++p;
    }
    // "2.5.0.1234 (build 77)" gives 10, and "1.2." gives 3 with its last point unread.
    return static_cast<size_t>(p - text);
}

bool ReadMinimalDetectionVersion(const wchar_t* text, DetectionVersion& version)
{
    const size_t read = ReadDetectionVersion(text, version);
    // Leading blanks are tested here because ReadDetectionVersion skips them and counts them as
    // read.
    return read != 0 && text[read] == L'\0' && text[0] != L' ' && text[0] != L'\t';
}

DetectionVersion DetectionVersionOfNumber(unsigned long number)
{
    DetectionVersion version = {};
    version.part[0] = number;
    return version;
}

DetectionVersion DetectionVersionOfWords(unsigned long high, unsigned long low)
{
    DetectionVersion version = {{high >> 16, high & 0xFFFFu, low >> 16, low & 0xFFFFu}};
    return version;
}

bool IsDetectionVersionAtLeast(const DetectionVersion& found, const DetectionVersion& minimal)
{
    for (int i = 0; i < 4; ++i) {
        // The first differing part decides: 1.10 is above 1.9, whatever follows. Equal versions
        // pass.
        if (found.part[i] != minimal.part[i]) {
            return found.part[i] > minimal.part[i];
        }
    }
    return true;
}
