#include "SuiteRecord.h"

#include "base/Text.h"
#include "config/Package.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr wchar_t kKeptFolder[] = L"C:\\ProgramData\\Kept";

// An entry of the test's own under HKCU, holding a record as the program writes it.
class SuiteRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t name[96];
        FormatText(name, 96, L"Software\\VantrelTests\\SuiteRecord-%lu", GetCurrentProcessId());
        path_ = name;
        DeleteSuiteEntry(HKEY_CURRENT_USER, path_.c_str());
    }
    void TearDown() override { DeleteSuiteEntry(HKEY_CURRENT_USER, path_.c_str()); }

    // A permanent package whose undo program is kept, its record written under the entry.
    void WriteRecordOfOne(HKEY entry)
    {
        Package package;
        CopyText(package.section, kPackageNameCapacity, L"Pkg");
        CopyText(package.name, kPackageNameCapacity, L"Test Package");
        CopyText(package.undoCommand, kCommandTextCapacity, L"pkg.exe");
        package.hasUndo = true;
        package.permanent = true;
        SuiteRecord record;
        ASSERT_TRUE(record.NotePackage(package, L"C:\\setup\\pkg.exe"));
        ASSERT_TRUE(record.WriteRecord(entry));
    }

    std::wstring path_;
};

// What the record holds is read back only as it was written: a value of another type or size
// makes it unreadable (the uninstall then removes nothing), a pin that is no whole SHA-256
// still pins, and a kept file is never named without its kept folder.
TEST_F(SuiteRecordTest, AValueNotAsWrittenIsNeverTakenForAnotherCommand)
{
    const wchar_t one[] = L"1";
    const unsigned char eight[8] = {1};
    const unsigned char six[6] = {};
    const unsigned char forty[40] = {};
    const wchar_t pinText[] = L"0123456789abcdef0123456789abcdef";
    wchar_t longFolder[MAX_PATH];
    for (int i = 0; i < MAX_PATH - 1; ++i) {
        longFolder[i] = L'k';
    }
    longFolder[MAX_PATH - 1] = L'\0';
    longFolder[2] = L'\\';
    struct Case {
        const wchar_t* what;
        const wchar_t* value;  // null: the record as written
        DWORD type;
        const void* data;
        DWORD size;
        const wchar_t* keptFolder;
        bool readable;
        bool pinGiven;
        bool pinWellFormed;
    } cases[] = {
        {L"as written", nullptr, 0, nullptr, 0, kKeptFolder, true, false, false},
        {L"Permanent as text", L"Permanent", REG_SZ, one, sizeof(one), kKeptFolder, false, false, false},
        {L"Permanent of eight bytes", L"Permanent", REG_BINARY, eight, sizeof(eight), kKeptFolder, false, false, false},
        {L"IgnoreFailure as a quadword", L"IgnoreFailure", REG_QWORD, eight, sizeof(eight), kKeptFolder, false, false, false},
        {L"DetectView as text", L"DetectView", REG_SZ, one, sizeof(one), kKeptFolder, false, false, false},
        {L"success codes as text", L"SuccessCodes", REG_SZ, one, sizeof(one), kKeptFolder, false, false, false},
        {L"success codes not whole", L"SuccessCodes", REG_BINARY, six, sizeof(six), kKeptFolder, false, false, false},
        {L"restart codes as a number", L"RestartCodes", REG_DWORD, eight, 4, kKeptFolder, false, false, false},
        {L"a pin too long", L"UndoSha256", REG_BINARY, forty, sizeof(forty), kKeptFolder, true, true, false},
        {L"a pin as text", L"UndoSha256", REG_SZ, pinText, 32, kKeptFolder, true, true, false},
        {L"a whole pin", L"UndoSha256", REG_BINARY, forty, 32, kKeptFolder, true, true, true},
        {L"no kept folder", nullptr, 0, nullptr, 0, L"", false, false, false},
        {L"a kept folder too long for the file", nullptr, 0, nullptr, 0, longFolder, false, false, false},
    };
    for (const Case& c : cases) {
        HKEY entry = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0,
                                                 KEY_READ | KEY_WRITE, nullptr, &entry, nullptr));
        WriteRecordOfOne(entry);
        if (c.value != nullptr) {
            HKEY package = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(entry, L"Packages\\00", 0, KEY_WRITE, &package));
            ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(package, c.value, 0, c.type,
                                                    static_cast<const BYTE*>(c.data), c.size));
            RegCloseKey(package);
        }
        SuiteRecord record;
        EXPECT_EQ(c.readable, record.ReadRecord(entry, c.keptFolder)) << c.what;
        if (c.readable) {
            ASSERT_EQ(1, record.Count()) << c.what;
            EXPECT_TRUE(record.At(0).permanent) << c.what;
            EXPECT_EQ(c.pinGiven, record.At(0).undoPin.given) << c.what;
            EXPECT_EQ(c.pinWellFormed, record.At(0).undoPin.wellFormed) << c.what;
            EXPECT_EQ(std::wstring(kKeptFolder) + L"\\pkg.exe", record.KeptSource(0)) << c.what;
        } else {
            EXPECT_EQ(0, record.Count()) << c.what;
        }
        RegCloseKey(entry);
        ASSERT_TRUE(DeleteSuiteEntry(HKEY_CURRENT_USER, path_.c_str())) << c.what;
    }
}

}  // namespace
