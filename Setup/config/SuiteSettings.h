// What a setup that registers as one suite says of itself in its SETUP section: whether it
// registers (SETUP_REGISTER=YES), its identity across versions (SETUP_SUITE_CODE), its version
// (SETUP_SUITE_VERSION) and its publisher (SETUP_PUBLISHER).
#pragma once

#include <cstddef>

constexpr size_t kSuiteCodeCapacity = 39;
constexpr size_t kSuiteVersionCapacity = 24;
constexpr size_t kPublisherCapacity = 256;

// A version a.b.c.d: up to four parts of 0 to 65535, those not written counting as 0.
struct SuiteVersion {
    unsigned short parts[4];
};

struct SuiteSettings {
    // SETUP_REGISTER=YES (any case).
    bool registers = false;
    wchar_t code[kSuiteCodeCapacity] = {};
    wchar_t version[kSuiteVersionCapacity] = {};
    wchar_t publisher[kPublisherCapacity] = {};
    // The code is a GUID in braces and the version reads as one: a registering run needs both.
    bool codeValid = false;
    bool versionValid = false;
    SuiteVersion parsedVersion = {};

    bool IsComplete() const { return codeValid && versionValid; }
};

// Reads the four keys of the settings file's SETUP section. A value longer than its field is
// not cut into another code or version: it counts as invalid.
void ReadSuiteSettings(SuiteSettings& settings);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits of any case.
bool IsBracedGuid(const wchar_t* text);

// Reads "a", "a.b", "a.b.c" or "a.b.c.d" of decimal parts 0 to 65535; false for anything else
// (blanks, a fifth part, an empty part, a part too large).
bool ParseSuiteVersion(const wchar_t* text, SuiteVersion& version);

// Negative, zero or positive as left is lower than, equal to or higher than right.
int CompareSuiteVersions(const SuiteVersion& left, const SuiteVersion& right);
