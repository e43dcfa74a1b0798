#include "SuiteRecord.h"

#include "base/Holders.h"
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
        RegistryKeyHolder entry;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0,
                                                 KEY_READ | KEY_WRITE, nullptr, entry.Address(),
                                                 nullptr));
        WriteRecordOfOne(entry.Get());
        if (c.value != nullptr) {
            RegistryKeyHolder package;
            ASSERT_EQ(ERROR_SUCCESS,
                      RegOpenKeyExW(entry.Get(), L"Packages\\00", 0, KEY_WRITE, package.Address()));
            ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(package.Get(), c.value, 0, c.type,
                                                    static_cast<const BYTE*>(c.data), c.size));
        }
        SuiteRecord record;
        EXPECT_EQ(c.readable, record.ReadRecord(entry.Get(), c.keptFolder)) << c.what;
        if (c.readable) {
            ASSERT_EQ(1, record.Count()) << c.what;
            EXPECT_TRUE(record.At(0).permanent) << c.what;
            EXPECT_EQ(c.pinGiven, record.At(0).undoPin.given) << c.what;
            EXPECT_EQ(c.pinWellFormed, record.At(0).undoPin.wellFormed) << c.what;
            EXPECT_EQ(std::wstring(kKeptFolder) + L"\\pkg.exe", record.KeptSource(0)) << c.what;
        } else {
            EXPECT_EQ(0, record.Count()) << c.what;
        }
        entry.Reset();
        ASSERT_TRUE(DeleteSuiteEntry(HKEY_CURRENT_USER, path_.c_str())) << c.what;
    }
}

// An undo program of the setup folder is run only from its kept file: a record that lost the
// file's name is unreadable, since the name alone would be looked for in the current directory.
// An undo program the package installed needs none.
TEST_F(SuiteRecordTest, AnUndoProgramOfTheSetupFolderIsNeverRunWithoutItsKeptFile)
{
    struct Case {
        const wchar_t* undo;
        const wchar_t* source;
        bool readable;
    } cases[] = {
        {L"pkg.exe", L"C:\\setup\\pkg.exe", false},
        {L"tools\\%NO_SUCH_VARIABLE%\\pkg.exe", L"C:\\setup\\tools\\pkg.exe", false},
        {L"%ProgramFiles%\\Vendor\\uninst.exe", L"", true},
    };
    for (const Case& c : cases) {
        RegistryKeyHolder entry;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0,
                                                 KEY_READ | KEY_WRITE, nullptr, entry.Address(),
                                                 nullptr));
        Package package;
        CopyText(package.section, kPackageNameCapacity, L"Pkg");
        CopyText(package.name, kPackageNameCapacity, L"Test Package");
        CopyText(package.undoCommand, kCommandTextCapacity, c.undo);
        package.hasUndo = true;
        SuiteRecord written;
        ASSERT_TRUE(written.NotePackage(package, c.source));
        ASSERT_TRUE(written.WriteRecord(entry.Get()));
        {
            SuiteRecord record;
            EXPECT_TRUE(record.ReadRecord(entry.Get(), kKeptFolder)) << c.undo << ": as written";
        }
        RegistryKeyHolder key;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegOpenKeyExW(entry.Get(), L"Packages\\00", 0, KEY_WRITE, key.Address()));
        RegDeleteValueW(key.Get(), L"KeptFile");
        SuiteRecord record;
        EXPECT_EQ(c.readable, record.ReadRecord(entry.Get(), kKeptFolder)) << c.undo;
        entry.Reset();
        ASSERT_TRUE(DeleteSuiteEntry(HKEY_CURRENT_USER, path_.c_str())) << c.undo;
    }
}

}  // namespace

namespace {

void NotePackageOf(SuiteRecord& record, const wchar_t* section, const wchar_t* source)
{
    Package package;
    CopyText(package.section, kPackageNameCapacity, section);
    CopyText(package.name, kPackageNameCapacity, section);
    CopyText(package.undoCommand, kCommandTextCapacity, source);
    package.hasUndo = true;
    EXPECT_TRUE(record.NotePackage(package, source)) << section;
}

// Each kept file has a name of its own: a name made for a second file of the same name is not
// a third file's, nor the kept copy's own Setup.exe (here the test's program) or settings file.
TEST(SuiteRecord, EveryKeptFileGetsANameNoOtherFileHas)
{
    wchar_t program[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, program, MAX_PATH));
    const std::wstring programPath(program);
    const std::wstring programName = programPath.substr(programPath.find_last_of(L'\\') + 1);
    const std::wstring vendorProgram = L"C:\\setup\\vendor\\" + programName;

    SuiteRecord record;
    NotePackageOf(record, L"A", L"C:\\setup\\a\\3-pkg.exe");
    NotePackageOf(record, L"B", L"C:\\setup\\b\\pkg.exe");
    NotePackageOf(record, L"C", L"C:\\setup\\c\\pkg.exe");
    NotePackageOf(record, L"D", vendorProgram.c_str());
    NotePackageOf(record, L"E", L"C:\\setup\\e\\SETUP.INI");
    NotePackageOf(record, L"F", L"C:\\setup\\b\\pkg.exe");
    ASSERT_EQ(6, record.Count());
    EXPECT_EQ(std::wstring(L"3-pkg.exe"), record.KeptName(0));
    EXPECT_EQ(std::wstring(L"pkg.exe"), record.KeptName(1));
    EXPECT_EQ(std::wstring(L"4-pkg.exe"), record.KeptName(2));
    EXPECT_EQ(L"4-" + programName, record.KeptName(3));
    EXPECT_EQ(std::wstring(L"5-SETUP.INI"), record.KeptName(4));
    // One file for two packages is still kept once, under one name.
    EXPECT_EQ(std::wstring(L"pkg.exe"), record.KeptName(5));
    EXPECT_TRUE(record.IsKeptBefore(5));
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(record.IsKeptBefore(i)) << i;
    }
}

}  // namespace
