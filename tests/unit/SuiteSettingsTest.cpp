/*
 * Checks how the suite's registration data is read from the settings file and which values count
 * as valid. The first two tests hand text straight to IsBracedGuid, ParseSuiteVersion and
 * CompareSuiteVersions. The later ones write a setup.ini into a folder of their own, open it
 * through GetSetupIni and then call ReadSuiteSettings, which is given no path, so the opening must
 * come first. Together they fix two ways of treating a value that is too long: a code or version
 * is refused, a publisher is cut.
 */
#include "config/SetupIni.h"
#include "config/SuiteSettings.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SuiteSettings, ASuiteCodeIsAGuidInBraces)
{
    // A valid text has 38 characters: 32 hexadecimal digits in either case, four hyphens and the
    // two braces. Most refused rows keep one defect each, such as the last digit missing, a G
    // among the digits or an underscore for the first hyphen, so a failing row points at the rule
    // that broke.
    struct Case {
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {L"{5A0B7C31-2D44-4E6F-8A19-3B2C1D0E9F87}", true},
        {L"{5a0b7c31-2d44-4e6f-8a19-3b2c1d0e9f87}", true},
        {L"5A0B7C31-2D44-4E6F-8A19-3B2C1D0E9F87", false},
        {L"{5A0B7C31-2D44-4E6F-8A19-3B2C1D0E9F87}x", false},
        {L"{5A0B7C31-2D44-4E6F-8A19-3B2C1D0E9F8}", false},
        {L"{5A0B7C31-2D44-4E6F-8A19-3B2C1D0E9F8G}", false},
        {L"{5A0B7C31_2D44-4E6F-8A19-3B2C1D0E9F87}", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.valid, IsBracedGuid(c.text)) << c.text;
    }
}

TEST(SuiteSettings, VersionsReadAsUpToFourPartsAndCompareByPart)
{
    struct Case {
        const wchar_t* text;
        bool valid;
        unsigned short parts[4];
    } cases[] = {
        {L"1", true, {1, 0, 0, 0}},
        {L"1.2", true, {1, 2, 0, 0}},
        {L"1.2.3.4", true, {1, 2, 3, 4}},
        {L"65535.0.0.65535", true, {65535, 0, 0, 65535}},
        {L"010.2", true, {10, 2, 0, 0}},
        {L"65536", false, {}},
        {L"1.2.3.4.5", false, {}},
        {L"1..2", false, {}},
        {L"1.", false, {}},
        {L".1", false, {}},
        {L"1.2 ", false, {}},
        {L"v1", false, {}},
        {L"", false, {}},
    };
    for (const Case& c : cases) {
        // The nines show what the parser wrote: "1" must turn them into 1, 0, 0, 0, while a
        // refused text such as "1..2" must leave the first part at 9.
        SuiteVersion version = {{9, 9, 9, 9}};
        EXPECT_EQ(c.valid, ParseSuiteVersion(c.text, version)) << c.text;
        if (c.valid) {
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(c.parts[i], version.parts[i]) << c.text;
            }
        } else {
            EXPECT_EQ(9, version.parts[0]) << c.text << ": left untouched";
        }
    }
    SuiteVersion a = {}, b = {};
    ASSERT_TRUE(ParseSuiteVersion(L"1.10", a));
    ASSERT_TRUE(ParseSuiteVersion(L"1.9.9.9", b));
    EXPECT_GT(CompareSuiteVersions(a, b), 0);
    EXPECT_LT(CompareSuiteVersions(b, a), 0);
    ASSERT_TRUE(ParseSuiteVersion(L"1.10.0.0", b));
    EXPECT_EQ(0, CompareSuiteVersions(a, b));
}

TEST(SuiteSettings, AValueLongerThanItsFieldIsRefusedNotCut)
{
    TestFolder folder;
    struct Case {
        const wchar_t* what;
        const wchar_t* keys;
        bool registers;
        bool codeValid;
        bool versionValid;
    } cases[] = {
        {L"all given", L"SETUP_REGISTER=yes\nSETUP_SUITE_CODE={5A0B7C31-2D44-4E6F-8A19-3B2C1D0E9F87}\n"
                       L"SETUP_SUITE_VERSION=2.0.1\n", true, true, true},
        {L"a code with one character more, which a cut would make a code",
         L"SETUP_REGISTER=YES\nSETUP_SUITE_CODE={5A0B7C31-2D44-4E6F-8A19-3B2C1D0E9F87}}\n"
         L"SETUP_SUITE_VERSION=2\n", true, false, true},
        {L"a version longer than its field",
         L"SETUP_REGISTER=YES\nSETUP_SUITE_CODE={5A0B7C31-2D44-4E6F-8A19-3B2C1D0E9F87}\n"
         L"SETUP_SUITE_VERSION=1.2.3.400000000000000000000000000\n", true, true, false},
        {L"the longest version, which fills its field",
         L"SETUP_REGISTER=YES\nSETUP_SUITE_CODE={5A0B7C31-2D44-4E6F-8A19-3B2C1D0E9F87}\n"
         L"SETUP_SUITE_VERSION=65535.65535.65535.65535\n", true, true, true},
        {L"another word", L"SETUP_REGISTER=YESS\n", false, false, false},
        {L"nothing", L"", false, false, false},
    };
    for (const Case& c : cases) {
        WriteSettingsFile(folder.File(L"setup.ini"),
                          std::wstring(L"[SETUP]\nSETUP_PRODUCT_NAME=Suite\n") + c.keys);
        // Each row rewrites the same file, so it is opened again before the settings are read;
        // otherwise a row could be judged by the values of the row before.
        ASSERT_TRUE(GetSetupIni().OpenSettings(folder.File(L"setup.ini").c_str()));
        SuiteSettings settings;
        ReadSuiteSettings(settings);
        EXPECT_EQ(c.registers, settings.registers) << c.what;
        EXPECT_EQ(c.codeValid, settings.codeValid) << c.what;
        EXPECT_EQ(c.versionValid, settings.versionValid) << c.what;
        EXPECT_EQ(c.codeValid && c.versionValid, settings.IsComplete()) << c.what;
        if (c.versionValid) {
            // The version is kept whole, as the entry's DisplayVersion shows it.
            const std::wstring line = L"SETUP_SUITE_VERSION=" + std::wstring(settings.version) + L"\n";
            // The line break at the end of the searched line matters: a version cut to
            // 65535.65535.65535.6553 would be found without it.
            EXPECT_NE(std::wstring::npos, std::wstring(c.keys).find(line)) << c.what;
        }
    }
}

TEST(SuiteSettings, APublisherLongerThanItsFieldIsCutThere)
{
    TestFolder folder;
    // The 300 characters must exceed the field for a cut to happen; what stays is one character
    // less than the capacity, the last place being the terminating zero's.
    const std::wstring publisher(300, L'P');
    WriteSettingsFile(folder.File(L"setup.ini"),
                      L"[SETUP]\nSETUP_PRODUCT_NAME=Suite\nSETUP_PUBLISHER=" + publisher + L"\n");
    ASSERT_TRUE(GetSetupIni().OpenSettings(folder.File(L"setup.ini").c_str()));
    SuiteSettings settings;
    ReadSuiteSettings(settings);
    EXPECT_EQ(publisher.substr(0, kPublisherCapacity - 1), std::wstring(settings.publisher));
}

}  // namespace
