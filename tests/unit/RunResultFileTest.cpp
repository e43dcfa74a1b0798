/*
 * Checks the JSON document that RunResultFile writes for an ended run by reading it back as bytes
 * and searching for exact fragments. The fixture points the process-wide settings at a result path
 * in its own folder; each test then writes through a RunResultFile in an inner scope and reads the
 * document after that object is gone. One test makes a document of more than 64 K characters, the
 * other goes through the forms a refusal text can take.
 */
#include "RunResultFile.h"
#include "base/Text.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

namespace {

// Escapes as six characters each in the document.
std::wstring ControlCharacters(size_t count)
{
    std::wstring text;
    for (size_t i = 0; text.size() < count; ++i) {
        // The values run from 1 to 31 and start again, so the zero that would end the text never
        // occurs. Tab, line feed and carriage return are skipped, which leaves 28 different
        // characters a round; the loop therefore tests the length of the text and not i.
        const wchar_t c = static_cast<wchar_t>(1 + i % 31);
        if (c != L'\t' && c != L'\n' && c != L'\r') {
            text += c;
        }
    }
    return text;
}

class RunResultFileTest : public ::testing::Test {
protected:
    RunResultFileTest()
    {
        WriteSettingsFile(folder.File(L"setup.ini"),
                          L"[SETUP]\r\nSETUP_PRODUCT_NAME=x\r\nSETUP_RESULT_FILE=" +
                              folder.File(L"result.json") + L"\r\n");
        GetSetupIni().OpenSettings(folder.File(L"setup.ini").c_str());
    }
    // The settings object outlives the fixture. Opening a file without SETUP_RESULT_FILE takes the
    // result path away again, which later tests in the process would otherwise inherit. The folder
    // is still there, as members are destroyed after this body.
    ~RunResultFileTest() override
    {
        WriteSettingsFile(folder.File(L"setup.ini"), L"[SETUP]\r\nSETUP_PRODUCT_NAME=x\r\n");
        GetSetupIni().OpenSettings(folder.File(L"setup.ini").c_str());
    }
    std::string Document() const { return ReadBytes(folder.File(L"result.json")); }

    TestFolder folder;
};

TEST_F(RunResultFileTest, ADocumentOfThirtyPackagesWithNamesToTheirLimitIsWrittenWhole)
{
    // Thirty packages whose section and name fill their fields with characters the document
    // escapes: about 95 000 characters, more than a block of 64 K characters holds.
    const std::wstring odd = ControlCharacters(kPackageNameCapacity - 1);
    PackageList list;
    for (int i = 0; i < kPackageListCapacity; ++i) {
        Package* package = new Package;
        ASSERT_NE(nullptr, package);
        std::wstring section = odd;
        // Makes the sections differ: 'A' for the first package up to '^' for the thirtieth.
        section[0] = static_cast<wchar_t>(L'A' + i);
        CopyText(package->section, kPackageNameCapacity, section.c_str());
        CopyText(package->name, kPackageNameCapacity, odd.c_str());
        package->installRan = true;
        package->installResult = 4294967295ul;
        package->outcome = PackageOutcome::Installed;
        list.Adopt(package);
    }
    CapturedLog log;
    {
        RunResultFile file;
        file.WriteEnded({0, false, false, nullptr}, &list);
    }
    EXPECT_EQ(std::vector<std::wstring>(), log.Messages()) << "no failure logged";
    const std::string document = Document();
    // Guards the test's own premise: with smaller capacities the document might fit one block, and
    // the case would no longer be covered.
    EXPECT_GT(document.size(), 64u * 1024);
    EXPECT_EQ(0u, document.find("{\"state\":\"ended\",\"exitCode\":0,"));
    EXPECT_EQ('}', document.back()) << "whole";
    std::string lastName = "\"name\":\"";
    for (wchar_t c : odd) {
        char escaped[8];
        std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(c));
        lastName += escaped;
    }
    // The searched text starts at the name because the sections differ, while everything from the
    // name on is the same for each package. The count below must thus equal the number of
    // packages; a lost or damaged entry lowers it. The exit code is the largest DWORD, which would
    // show as -1 if it were written signed.
    lastName += "\",\"verdict\":\"installed\",\"exitCode\":4294967295,\"undoExitCode\":null";
    EXPECT_EQ(kPackageListCapacity, [&] {
        int count = 0;
        for (size_t at = document.find(lastName); at != std::string::npos;
             at = document.find(lastName, at + 1)) {
            ++count;
        }
        return count;
    }());
}

TEST_F(RunResultFileTest, TheRefusalIsGivenWithoutItsLineEnd)
{
    // All line ends at the end of the text go, not just the last one: the second case keeps only
    // its inner pair, escaped. A text that is nothing but a line end gives an empty string,
    // whereas a null pointer gives the JSON null.
    const struct {
        const wchar_t* refusal;
        const char* field;
    } cases[] = {
        {L"Another installation is still running.\r\n",
         "\"refusal\":\"Another installation is still running.\""},
        {L"Two\r\nlines\r\n\r\n", "\"refusal\":\"Two\\u000d\\u000alines\""},
        {L"no line end", "\"refusal\":\"no line end\""},
        {L"\r\n", "\"refusal\":\"\""},
        {nullptr, "\"refusal\":null"},
    };
    for (const auto& c : cases) {
        {
            RunResultFile file;
            file.WriteEnded({1603, false, false, c.refusal}, nullptr);
        }
        EXPECT_NE(std::string::npos, Document().find(c.field)) << Document();
    }
}

}  // namespace
