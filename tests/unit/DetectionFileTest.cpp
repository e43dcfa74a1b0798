#include "checks/InstalledDetection.h"
#include "config/DetectionRule.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

std::wstring Variable(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = L"";
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::wstring() : value;
}

// Sets a variable of this process for one scope and puts the old value back.
class VariableFor {
public:
    VariableFor(const wchar_t* name, const std::wstring& value) : name_(name), old_(Variable(name))
    {
        had_ = GetEnvironmentVariableW(name, nullptr, 0) != 0;
        SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
    }
    ~VariableFor() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

private:
    const wchar_t* name_;
    std::wstring old_;
    bool had_ = false;
};

std::wstring Expanded(const wchar_t* text)
{
    wchar_t path[MAX_PATH];
    const DWORD length = ExpandEnvironmentStringsW(text, path, MAX_PATH);
    return length == 0 || length > MAX_PATH ? std::wstring(L"<none>") : path;
}

std::wstring InView(const wchar_t* file, int view)
{
    DetectionRule rule;
    lstrcpynW(rule.file, file, kDetectTextCapacity);
    wchar_t path[MAX_PATH];
    return ExpandDetectionFile(rule, view, path) ? std::wstring(path) : std::wstring(L"<none>");
}

// The 64-bit view expands a file as the platform's own expansion would if %ProgramFiles% and
// %CommonProgramFiles% were the 64-bit folders; every other reference, found or not, as the
// platform finds it.
TEST(ExpandDetectionFile, The64BitFoldersAsIfTheVariablesNamedThem)
{
    VariableFor wide(L"ProgramW6432", L"C:\\Wide Programs");
    VariableFor commonWide(L"CommonProgramW6432", L"C:\\Wide Programs\\Common");
    VariableFor defined(L"VANTREL_DEFINED", L"D");
    VariableFor undefined(L"VANTREL_UNDEFINED", L"");
    const wchar_t* texts[] = {
        L"%ProgramFiles%\\Vendor\\app.exe",
        L"%PROGRAMFILES%\\Vendor\\app.exe",
        L"%CommonProgramFiles%\\Vendor\\x.dll",
        L"%ProgramFiles(x86)%\\Vendor\\app.exe",
        L"%ProgramW6432%\\Vendor\\app.exe",
        L"%windir%\\System32\\x.dll",
        L"C:\\Program Files\\Vendor\\app.exe",
        L"%VANTREL_DEFINED%ProgramFiles%\\x",
        L"%VANTREL_UNDEFINED%ProgramFiles%\\x",
        L"%ProgramFiles%%ProgramFiles%",
        L"100%\\ProgramFiles%\\x",
        L"%ProgramFiles",
        L"%%ProgramFiles%",
        L"%A_NAME_LONGER_THAN_TWENTY_FOUR%ProgramFiles%",
        L"%",
        L"",
    };
    for (const wchar_t* text : texts) {
        std::wstring expected;
        {
            VariableFor programFiles(L"ProgramFiles", L"C:\\Wide Programs");
            VariableFor commonFiles(L"CommonProgramFiles", L"C:\\Wide Programs\\Common");
            expected = Expanded(text);
        }
        EXPECT_EQ(Narrow(expected), Narrow(InView(text, kDetected64))) << Narrow(text);
        // The other views are the platform's expansion as it stands.
        EXPECT_EQ(Narrow(Expanded(text)), Narrow(InView(text, kDetected32))) << Narrow(text);
        EXPECT_EQ(Narrow(Expanded(text)), Narrow(InView(text, kDetectedOnly))) << Narrow(text);
    }
}

// A path longer than a path may be is refused, never cut; a rule whose 64-bit folders would
// outgrow the working text too.
TEST(ExpandDetectionFile, TooLongIsRefused)
{
    VariableFor wide(L"ProgramW6432", std::wstring(200, L'w'));
    const std::wstring longest(MAX_PATH - 1, L'x');
    const std::wstring over(MAX_PATH, L'x');
    EXPECT_EQ(Narrow(longest), Narrow(InView(longest.c_str(), kDetected32)));
    EXPECT_EQ("<none>", Narrow(InView(over.c_str(), kDetected32)));
    EXPECT_EQ("<none>", Narrow(InView(L"%ProgramFiles%\\%ProgramFiles%", kDetected64)));
    std::wstring many;
    while (many.size() + 14 < kDetectTextCapacity) {
        many += L"%ProgramFiles%";
    }
    EXPECT_EQ("<none>", Narrow(InView(many.c_str(), kDetected64)));
}

// Without ProgramW6432 (Windows before 7) the 64-bit registry view tells the folder.
TEST(ExpandDetectionFile, TheRegistryTellsTheFolderWithoutTheVariable)
{
    VariableFor wide(L"ProgramW6432", L"");
    VariableFor commonWide(L"CommonProgramW6432", L"");
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                           L"Software\\Microsoft\\Windows\\CurrentVersion", 0,
                                           KEY_QUERY_VALUE | 0x0100, &key));
    wchar_t folder[MAX_PATH] = L"";
    DWORD size = sizeof(folder) - sizeof(wchar_t);
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"ProgramFilesDir", nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(folder), &size));
    RegCloseKey(key);
    EXPECT_EQ(Narrow(std::wstring(folder) + L"\\Vendor\\app.exe"),
              Narrow(InView(L"%ProgramFiles%\\Vendor\\app.exe", kDetected64)));
    EXPECT_NE(Narrow(Expanded(L"%ProgramFiles%")), Narrow(folder));
}

}  // namespace
