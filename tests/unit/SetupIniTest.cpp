/*
 * Tests how settings are found and read, and how the log path is chosen from the settings file,
 * the command line or a new temporary file. The tests write small ini files into a test folder and
 * open them in a SetupIni of their own or, through the fixture's Open, in the process-wide one
 * from which free functions such as IsDeployMode and ReadLogPath answer. The parsed command line
 * is process-wide too, so the tests that set a log path there take it back when they end.
 */
#include "config/CommandLine.h"
#include "config/SetupIni.h"
#include "config/SetupOptions.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

namespace {

// Open replaces the process-wide settings, and nothing restores the earlier ones after a test. A
// test that uses the free functions or SetupOptions must therefore call Open first.
class SettingsTest : public ::testing::Test {
protected:
    // Writes setup.ini with the given SETUP section body and opens it.
    bool Open(const std::wstring& setupBody)
    {
        // The body needs at least one entry: a SETUP section without entries makes OpenSettings
        // fail, as empty.ini shows in the first test.
        WriteSettingsFile(folder.File(L"setup.ini"), L"[SETUP]\r\n" + setupBody);
        return GetSetupIni().OpenSettings(folder.File(L"setup.ini").c_str());
    }
    TestFolder folder;
};

TEST_F(SettingsTest, OpenSettingsReplacesTheExtensionAndNeedsAFilledSetupSection)
{
    WriteSettingsFile(folder.File(L"custom.ini"), L"[SETUP]\r\nSETUP_PRODUCT_NAME=Custom\r\n");
    WriteSettingsFile(folder.File(L"noext.ini"), L"[SETUP]\r\nSETUP_PRODUCT_NAME=NoExt\r\n");
    WriteSettingsFile(folder.File(L"empty.ini"), L"[SETUP]\r\n[Other]\r\nKEY=1\r\n");
    WriteSettingsFile(folder.File(L"nosetup.ini"), L"[Other]\r\nKEY=1\r\n");

    // No custom.cfg is written, so the first case opens only because the extension is replaced
    // before the file is looked for. The last three cases fail, yet SettingsPath must still name
    // the file that was tried. In empty.ini the entry of another section does not count for SETUP.
    struct Case {
        const wchar_t* given;
        bool opens;
        const wchar_t* opened;
    } cases[] = {
        {L"custom.cfg", true, L"custom.ini"},
        {L"custom.ini", true, L"custom.ini"},
        {L"noext", true, L"noext.ini"},
        {L"empty.ini", false, L"empty.ini"},
        {L"nosetup.ini", false, L"nosetup.ini"},
        {L"missing.ini", false, L"missing.ini"},
    };
    for (const Case& c : cases) {
        SetupIni ini;
        EXPECT_EQ(c.opens, ini.OpenSettings(folder.File(c.given).c_str())) << Narrow(c.given);
        EXPECT_EQ(Narrow(folder.File(c.opened)), Narrow(ini.SettingsPath())) << Narrow(c.given);
    }

    SetupIni ini;
    // The name alone has 260 characters, so the path is too long for a buffer of 260 with its
    // zero, wherever the test folder lies.
    const std::wstring tooLong = folder.Path() + L"\\" + std::wstring(260, L'x') + L".ini";
    EXPECT_FALSE(ini.OpenSettings(tooLong.c_str()));
}

TEST_F(SettingsTest, WordFlagsAreComparedWholeAndWithoutCase)
{
    // Deploy mode, silent mode and the startup message are off unless the whole word matches, so
    // DEPLOYED does not pass for DEPLOY. The administrator flag works the other way round: it is
    // on unless the value is exactly NO in any case, so a missing, empty or misspelled value keeps
    // it on.
    struct Case {
        const wchar_t* body;
        int deploy;
        int silent;
        bool notice;
        bool admin;
    } cases[] = {
        {L"SETUP_PRODUCT_NAME=x\r\n", 0, 0, false, true},
        {L"SETUP_MODE=DEPLOY\r\nSETUP_UI_MODE=SILENT\r\nSETUP_STARTUP_MESSAGE=YES\r\n", 1, 1, true, true},
        {L"SETUP_MODE=deploy\r\nSETUP_UI_MODE=Silent\r\nSETUP_STARTUP_MESSAGE=yes\r\n", 1, 1, true, true},
        {L"SETUP_MODE=DEPLOYED\r\nSETUP_UI_MODE=SILENTLY\r\nSETUP_STARTUP_MESSAGE=YESS\r\n", 0, 0, false, true},
        {L"SETUP_MODE=\r\nSETUP_REQUIRES_ADMIN_PRIV=\r\n", 0, 0, false, true},
        {L"SETUP_REQUIRES_ADMIN_PRIV=YES\r\n", 0, 0, false, true},
        {L"SETUP_REQUIRES_ADMIN_PRIV=maybe\r\n", 0, 0, false, true},
        {L"SETUP_REQUIRES_ADMIN_PRIV=NO\r\n", 0, 0, false, false},
        {L"setup_requires_admin_priv=nO\r\n", 0, 0, false, false},
        {L"SETUP_REQUIRES_ADMIN_PRIV=NOT\r\n", 0, 0, false, true},
    };
    for (const Case& c : cases) {
        // An entry with an empty value is enough to fill the section: the fifth case has only such
        // entries and must open as well.
        ASSERT_TRUE(Open(c.body)) << Narrow(c.body);
        EXPECT_EQ(c.deploy, IsDeployMode()) << Narrow(c.body);
        EXPECT_EQ(c.silent, IsSilentMode()) << Narrow(c.body);
        EXPECT_EQ(c.notice, IsStartupMessageOn()) << Narrow(c.body);
        EXPECT_EQ(c.admin, IsAdminRequired()) << Narrow(c.body);
    }
}

TEST_F(SettingsTest, ReadersCutLongValuesAndTreatEmptyAsAbsent)
{
    // The braces and the identifier take 38 characters, and XYZ brings the value to 41. A buffer
    // of 39 holds the first 38 and the zero, and the cut read still counts as successful.
    const std::wstring code = L"{11111111-2222-3333-4444-555555555555}XYZ";
    ASSERT_TRUE(Open(L"SETUP_PRODUCT_CODE=" + code + L"\r\nEMPTY=\r\nNUMBER=12abc\r\n"));
    const SetupIni& ini = GetSetupIni();

    wchar_t buffer[39] = L"before";
    EXPECT_TRUE(ini.ReadSettingString(L"SETUP", L"SETUP_PRODUCT_CODE", buffer, 39));
    EXPECT_EQ(Narrow(code.substr(0, 38)), Narrow(buffer));

    EXPECT_FALSE(ini.ReadSettingString(L"SETUP", L"EMPTY", buffer, 39));
    EXPECT_EQ(std::string(), Narrow(buffer)) << "an absent value leaves the empty text";
    wcscpy(buffer, L"before");
    EXPECT_FALSE(ini.ReadSettingString(L"SETUP", L"MISSING", buffer, 39));
    EXPECT_EQ(std::string(), Narrow(buffer));

    wcscpy(buffer, L"before");
    // There are two kinds of failure. An absent or empty value clears the buffer, as tested above,
    // while an empty section or key name is turned down before the buffer is touched.
    EXPECT_FALSE(ini.ReadSettingString(L"", L"SETUP_PRODUCT_CODE", buffer, 39));
    EXPECT_FALSE(ini.ReadSettingString(L"SETUP", L"", buffer, 39));
    EXPECT_EQ(std::string("before"), Narrow(buffer)) << "empty names leave the buffer untouched";

    // The number ends at the first character that is no digit. An absent value reads as 0, so a
    // caller cannot tell it from a 0 that was written.
    EXPECT_EQ(12u, ini.ReadSettingInt(L"SETUP", L"NUMBER"));
    EXPECT_EQ(0u, ini.ReadSettingInt(L"SETUP", L"MISSING"));
    EXPECT_EQ(0u, ini.ReadSettingInt(L"", L"NUMBER"));

    EXPECT_TRUE(ini.HasSettingsSection(L"setup"));
    EXPECT_FALSE(ini.HasSettingsSection(L"Missing"));
    EXPECT_FALSE(ini.HasSettingsSection(L""));
}

TEST_F(SettingsTest, LogPathExpandsEnvironmentReferences)
{
    SetEnvironmentVariableW(L"SETUP_TEST_LOGDIR", L"C:\\Logs");
    // A reference to a variable that does not exist stays in the path as it was written, percent
    // signs included; it is neither dropped nor an error.
    struct Case {
        const wchar_t* value;
        const wchar_t* expected;
    } cases[] = {
        {L"%SETUP_TEST_LOGDIR%\\setup.log", L"C:\\Logs\\setup.log"},
        {L"%SETUP_TEST_NO_SUCH_VARIABLE%\\setup.log", L"%SETUP_TEST_NO_SUCH_VARIABLE%\\setup.log"},
        {L"D:\\plain.log", L"D:\\plain.log"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Open(std::wstring(L"SETUP_LOG=") + c.value + L"\r\n"));
        SetupOptions options(nullptr);
        EXPECT_TRUE(options.FillSetupOptions());
        EXPECT_EQ(Narrow(c.expected), Narrow(options.LogPath())) << Narrow(c.value);
    }
}

TEST_F(SettingsTest, LogPathThatExpandsBeyondAPathIsRefusedNotCut)
{
    // The value has only 30 characters as written but expands to 3 + 250 + 10 = 263, more than the
    // 259 that fit with a zero into 260. The check must therefore be made on the expanded text.
    SetEnvironmentVariableW(L"SETUP_TEST_LONG", std::wstring(250, L'd').c_str());
    ASSERT_TRUE(Open(L"SETUP_LOG=C:\\%SETUP_TEST_LONG%\\setup.log\r\n"));
    wchar_t destination[260] = L"untouched";
    EXPECT_FALSE(ReadLogPath(destination, 260));
    EXPECT_EQ(std::string("untouched"), Narrow(destination));

    SetupOptions options(nullptr);
    // A refused log path does not make the options fail; they are filled with an empty path
    // instead.
    EXPECT_TRUE(options.FillSetupOptions());
    EXPECT_EQ(std::string(), Narrow(options.LogPath()));

    // A value that is itself too long for a path is refused as well.
    ASSERT_TRUE(Open(L"SETUP_LOG=C:\\" + std::wstring(300, L'e') + L".log\r\n"));
    EXPECT_FALSE(ReadLogPath(destination, 260));
}

// The process's own command line, given Setup.exe's arguments; its /Log is taken back at the
// end, and the mode put back to the settings file's, for the tests that follow.
class CommandLineLogTest : public SettingsTest {
protected:
    // The list is taken by value because the program name is put in front of it, at index 0, where
    // a command line carries it.
    void Parse(std::vector<const wchar_t*> arguments)
    {
        arguments.insert(arguments.begin(), L"Setup.exe");
        GetSetupCommandLine().ParseArguments(static_cast<int>(arguments.size()), arguments.data());
    }
    // An empty value after /Log counts as no path, which is how an earlier one is removed.
    ~CommandLineLogTest() override { Parse({L"/Log", L"", L"/"}); }
};

TEST_F(CommandLineLogTest, ALogPathOfTheCommandLineReplacesSetupLogByTheSameRules)
{
    SetEnvironmentVariableW(L"SETUP_TEST_LOGDIR", L"C:\\Logs");
    SetEnvironmentVariableW(L"SETUP_TEST_LONG", std::wstring(250, L'd').c_str());
    // Longer than the switch's field for whatever capacity it has, as the drive's three characters
    // come on top.
    const std::wstring tooLongForTheField = L"C:\\" + std::wstring(kLogSwitchValueCapacity, L'z');
    // The fourth case is short as typed but expands to 3 + 250 + 8 = 261 characters, too long for
    // 260 with the zero; the fifth is too long before anything is expanded. Both must end alike,
    // refused and without a path.
    struct Case {
        const char* what;
        const wchar_t* settings;
        std::vector<const wchar_t*> arguments;
        bool read;
        const wchar_t* path;  // the options' log path
        bool refused;
    } cases[] = {
        {"expanded, in place of SETUP_LOG", L"SETUP_LOG=D:\\settings.log\r\n",
         {L"/Log", L"%SETUP_TEST_LOGDIR%\\run.log"}, true, L"C:\\Logs\\run.log", false},
        {"without SETUP_LOG", L"SETUP_PRODUCT_NAME=x\r\n", {L"/Log", L"D:\\run.log"}, true,
         L"D:\\run.log", false},
        {"an empty value leaves SETUP_LOG", L"SETUP_LOG=D:\\settings.log\r\n", {L"/Log", L""},
         true, L"D:\\settings.log", false},
        {"too long once expanded: refused, SETUP_LOG not taken instead",
         L"SETUP_LOG=D:\\settings.log\r\n", {L"/Log", L"C:\\%SETUP_TEST_LONG%\\run.log"}, false,
         L"", true},
        {"too long for its field: refused, SETUP_LOG not taken instead",
         L"SETUP_LOG=D:\\settings.log\r\n", {L"/Log", tooLongForTheField.c_str()}, false, L"",
         true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Open(c.settings)) << c.what;
        Parse(c.arguments);
        wchar_t destination[260] = L"untouched";
        bool configured = false;
        EXPECT_EQ(c.read, ReadLogPath(destination, 260, &configured)) << c.what;
        // This tells that a path was asked for, not that it could be used, so it is true in the
        // refused cases as well.
        EXPECT_TRUE(configured) << c.what;
        // On a refusal the caller's buffer keeps its text, while the options' own path, compared
        // below, becomes empty.
        EXPECT_EQ(Narrow(c.read ? c.path : L"untouched"), Narrow(destination)) << c.what;
        EXPECT_TRUE(IsLogPathSet()) << c.what;
        SetupOptions options(nullptr);
        EXPECT_TRUE(options.FillSetupOptions());
        EXPECT_EQ(Narrow(c.path), Narrow(options.LogPath())) << c.what;
        EXPECT_EQ(c.refused, options.IsLogPathRefused()) << c.what;

        // SETUP_LOG's own reader keeps to the settings file, for the checker's review of it.
        if (std::wstring(c.settings).rfind(L"SETUP_LOG=", 0) == 0) {
            EXPECT_TRUE(ReadSettingsLogPath(destination, 260, &configured)) << c.what;
            EXPECT_EQ(std::string("D:\\settings.log"), Narrow(destination)) << c.what;
        }
        // The command line outlives the case, so its path is removed before the next settings are
        // opened.
        Parse({L"/Log", L"", L"/"});
    }
}

TEST_F(CommandLineLogTest, WithAPathOfTheCommandLineNoTemporaryFileIsMade)
{
    TestFolder temp;
    temp.UseAsTemporaryFolder();
    ASSERT_TRUE(Open(L"SETUP_PRODUCT_NAME=x\r\n"));
    // With neither source set this is false, and the empty folder at the end of the test shows
    // that asking made no temporary file either.
    EXPECT_FALSE(IsLogPathSet());
    Parse({L"/Log", L"D:\\run.log"});
    wchar_t destination[260];
    EXPECT_TRUE(ReadLogPath(destination, 260));
    EXPECT_EQ(std::string("D:\\run.log"), Narrow(destination));
    EXPECT_TRUE(ListFiles(temp.Path()).empty());
}

TEST_F(SettingsTest, WithoutSetupLogEachReadMakesOneNewEmptyTemporaryFile)
{
    TestFolder temp;
    temp.UseAsTemporaryFolder();
    ASSERT_TRUE(Open(L"SETUP_PRODUCT_NAME=x\r\n"));

    SetupOptions first(nullptr);
    first.FillSetupOptions();
    SetupOptions second(nullptr);
    second.FillSetupOptions();

    const std::vector<std::wstring> files = ListFiles(temp.Path());
    // One file for each fill: a third would mean that a fill read the path twice, a single one
    // that both options share a log.
    ASSERT_EQ(2u, files.size());
    EXPECT_NE(Narrow(first.LogPath()), Narrow(second.LogPath()));
    for (const SetupOptions* options : {&first, &second}) {
        const std::wstring path = options->LogPath();
        EXPECT_EQ(0u, path.find(temp.Path() + L"\\vts")) << Narrow(path);
        EXPECT_TRUE(FileExists(path)) << Narrow(path);
        EXPECT_EQ(0u, ReadBytes(path).size()) << Narrow(path);
    }
}

}  // namespace
