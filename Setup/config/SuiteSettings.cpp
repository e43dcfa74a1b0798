#include "SuiteSettings.h"

#include "../base/Text.h"
#include "SetupIni.h"

namespace {

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// A value that fills its field whole may have been cut by the reader: it is not taken.
bool ReadWhole(const wchar_t* key, wchar_t* buffer, size_t capacity)
{
    if (!GetSetupIni().ReadSettingString(L"SETUP", key, buffer, capacity)) {
        buffer[0] = L'\0';
        return false;
    }
    return TextLength(buffer) < capacity - 1;
}

}  // namespace

bool IsBracedGuid(const wchar_t* text)
{
    static const wchar_t kShape[] = L"{########-####-####-####-############}";
    size_t i = 0;
    for (; kShape[i] != L'\0'; ++i) {
        if (text[i] == L'\0') {
            return false;
        }
        if (kShape[i] == L'#' ? !IsHexDigit(text[i]) : text[i] != kShape[i]) {
            return false;
        }
    }
    return text[i] == L'\0';
}

bool ParseSuiteVersion(const wchar_t* text, SuiteVersion& version)
{
    SuiteVersion parsed = {};
    int part = 0;
    unsigned long value = 0;
    int digits = 0;
    for (const wchar_t* c = text;; ++c) {
        if (*c >= L'0' && *c <= L'9') {
            value = value * 10 + static_cast<unsigned long>(*c - L'0');
            if (value > 65535) {
                return false;
            }
            ++digits;
            continue;
        }
        if ((*c != L'.' && *c != L'\0') || digits == 0 || part == 4) {
            return false;
        }
        parsed.parts[part++] = static_cast<unsigned short>(value);
        value = 0;
        digits = 0;
        if (*c == L'\0') {
            break;
        }
    }
    version = parsed;
    return true;
}

int CompareSuiteVersions(const SuiteVersion& left, const SuiteVersion& right)
{
    for (int i = 0; i < 4; ++i) {
        if (left.parts[i] != right.parts[i]) {
            return left.parts[i] < right.parts[i] ? -1 : 1;
        }
    }
    return 0;
}

void ReadSuiteSettings(SuiteSettings& settings)
{
    settings.registers = IsRegisterOn();
    // Read into a wider field, so that a longer value is seen whole and refused, not cut
    // into a code.
    wchar_t code[kSuiteCodeCapacity + 8];
    settings.codeValid = ReadWhole(L"SETUP_SUITE_CODE", code, sizeof(code) / sizeof(code[0])) &&
                         IsBracedGuid(code);
    CopyText(settings.code, kSuiteCodeCapacity, code);
    // The longest version (23 characters) fills its field to the last place, which the reader
    // would take for a cut: it is read wider too.
    wchar_t version[kSuiteVersionCapacity + 8];
    settings.versionValid =
        ReadWhole(L"SETUP_SUITE_VERSION", version, sizeof(version) / sizeof(version[0])) &&
        ParseSuiteVersion(version, settings.parsedVersion);
    CopyText(settings.version, kSuiteVersionCapacity, version);
    ReadWhole(L"SETUP_PUBLISHER", settings.publisher, kPublisherCapacity);
}
