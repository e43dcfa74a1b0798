/*
 * Feeds argument lists to CommandLine and checks the fields, the override lookups and the refusal
 * of values that do not fit. The parser works in modes: a switch such as /R, /C or /Log decides
 * where the values after it go, /Q leaves the mode as it is, and another word returns to the
 * settings file name. The table covers these transitions, while the two tests at the end probe the
 * exact limits of an override and a log path. Overrides are held by the object until FreeOverrides
 * is called, so each test ends with that call.
 */
#include "config/CommandLine.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// One row of the table. The rows are filled by position, so a new field belongs at the end with a
// default; put anywhere else, it would shift the values of the existing rows.
struct ParseCase {
    const char* what;
    std::vector<std::wstring> arguments;  // without the program path
    bool quiet;
    std::wstring settingsFile;
    std::wstring afterRestart;
    // Lookups: section name -> expected arguments; a null expectation means "not found".
    std::vector<std::pair<std::wstring, const wchar_t*>> lookups;
    // From here on the fields have defaults, so a row that is not about them can stop after its
    // lookups.
    bool silent = false;
    bool uninstall = false;
    std::wstring logPath = L"";
    bool logPathGiven = false;
    // A refused path still counts as given: such a row expects an empty path with both flags true.
    // A missing or empty value instead leaves both flags false.
    bool logPathRefused = false;
};

// Google Test finds this overload by argument lookup and prints the row's description instead of
// the bytes of the structure.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.what;
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, ArgumentsFillTheFields)
{
    const ParseCase& c = GetParam();
    // The first entry stands for the program path, which the parser must pass over: with nothing
    // behind it the settings file is still setup.ini. The other pointers refer to strings of the
    // test parameter, which outlives this call.
    std::vector<const wchar_t*> argv{L"Z:\\setup\\Setup.exe"};
    for (const std::wstring& a : c.arguments) {
        argv.push_back(a.c_str());
    }
    CommandLine commandLine;
    commandLine.ParseArguments(static_cast<int>(argv.size()), argv.data());

    EXPECT_EQ(c.quiet, commandLine.IsQuiet()) << c.what;
    EXPECT_EQ(Narrow(c.settingsFile), Narrow(commandLine.SettingsFileName())) << c.what;
    EXPECT_EQ(Narrow(c.afterRestart), Narrow(commandLine.AfterRestartCommand())) << c.what;
    EXPECT_EQ(c.silent, commandLine.IsSilent()) << c.what;
    EXPECT_EQ(c.uninstall, commandLine.IsUninstall()) << c.what;
    EXPECT_EQ(Narrow(c.logPath), Narrow(commandLine.LogPath())) << c.what;
    EXPECT_EQ(c.logPathGiven, commandLine.IsLogPathGiven()) << c.what;
    EXPECT_EQ(c.logPathRefused, commandLine.IsLogPathRefused()) << c.what;
    for (const auto& lookup : c.lookups) {
        // The marker text shows whether a lookup wrote to the buffer: a name that is not found has
        // to leave it alone. An override with empty arguments differs from that, since it is
        // Copied and replaces the marker with an empty text.
        wchar_t destination[1024] = L"untouched";
        // Lookups ignore the case of the section name: the rows find "Main" as "main" and "Extra"
        // as "EXTRA".
        const OverrideLookup found =
            commandLine.FindArgumentOverride(lookup.first.c_str(), destination, 1024);
        if (lookup.second == nullptr) {
            EXPECT_EQ(OverrideLookup::NotFound, found) << c.what << ": " << Narrow(lookup.first);
            EXPECT_EQ(std::string("untouched"), Narrow(destination)) << c.what;
        } else {
            EXPECT_EQ(OverrideLookup::Copied, found) << c.what << ": " << Narrow(lookup.first);
            EXPECT_EQ(Narrow(lookup.second), Narrow(destination)) << c.what;
        }
    }
    commandLine.FreeOverrides();
    // Freeing also has to reset the list pointer, so that nobody follows it to released memory.
    EXPECT_EQ(nullptr, commandLine.Overrides()) << c.what;
}

// Values for the limits of the fields. The settings file name of 300 characters, the command of
// 1100 and the log path of 8 + 1100 = 1108 are each too long for their field. The last path has 3
// + 1020 = 1023 characters and fits together with its terminator.
const std::wstring kLongName(300, L'n');
const std::wstring kLongCommand(1100, L'c');
const std::wstring kLongLogPath = L"C:\\logs\\" + std::wstring(1100, L'l');
const std::wstring kLogPathThatFits = L"C:\\" + std::wstring(1020, L'f');

// Two rows show the modes side by side. In "/R cmd.exe /Q file.ini" the mode of /R outlasts /Q, so
// file.ini replaces cmd.exe as the after-restart command. In "/R cmd.exe /X file.ini" the unknown
// word /X ends the mode, so cmd.exe stays and file.ini becomes the settings file.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParseTable,
    ::testing::Values(
        ParseCase{"no arguments", {}, false, L"setup.ini", L"", {{L"Main", nullptr}}},
        ParseCase{"/Q", {L"/Q"}, true, L"setup.ini", L"", {}},
        ParseCase{"-quiet in mixed case", {L"-qUiEt"}, true, L"setup.ini", L"", {}},
        ParseCase{"/q then a file name", {L"/q", L"other.ini"}, true, L"other.ini", L"", {}},
        ParseCase{"a settings file name alone", {L"custom.cfg"}, false, L"custom.cfg", L"", {}},
        ParseCase{"R with two values: the second wins",
                  {L"/R", L"first.exe", L"second.exe /x"}, false, L"setup.ini", L"second.exe /x", {}},
        ParseCase{"-RunAfterReboot",
                  {L"-RunAfterReboot", L"after.exe"}, false, L"setup.ini", L"after.exe", {}},
        ParseCase{"R, a command, Q, then a file name: still the after-restart command",
                  {L"/R", L"cmd.exe", L"/Q", L"file.ini"}, true, L"setup.ini", L"file.ini", {}},
        ParseCase{"any other word puts the mode back to the settings file",
                  {L"/R", L"cmd.exe", L"/X", L"file.ini"}, false, L"file.ini", L"cmd.exe", {}},
        ParseCase{"a lone slash is the empty switch word",
                  {L"/C", L"a:b", L"/", L"file.ini"}, false, L"file.ini", L"", {{L"a", L"b"}}},
        ParseCase{"C with several values, one without a colon",
                  {L"/C", L"Main:/qn", L"nocolon", L"Extra:ALL=1"}, false, L"setup.ini", L"",
                  {{L"main", L"/qn"}, {L"EXTRA", L"ALL=1"}, {L"nocolon", nullptr}}},
        ParseCase{"the later override for a name wins",
                  {L"/C", L"Main:first", L"main:second"}, false, L"setup.ini", L"",
                  {{L"Main", L"second"}}},
        ParseCase{"an override keeps every colon after the first",
                  {L"-Command", L"Main:TARGETDIR=C:\\Apps LOG=D:\\x.log"}, false, L"setup.ini", L"",
                  {{L"Main", L"TARGETDIR=C:\\Apps LOG=D:\\x.log"}}},
        ParseCase{"an override with empty arguments",
                  {L"/C", L"Main:"}, false, L"setup.ini", L"", {{L"Main", L""}}},
        ParseCase{"a switch joined to its value is another switch word",
                  {L"/C:Main:/qn", L"file.ini"}, false, L"file.ini", L"", {{L"Main", nullptr}}},
        ParseCase{"a value cannot begin with a dash: it is a switch",
                  {L"/R", L"-notacommand"}, false, L"setup.ini", L"", {}},
        ParseCase{"a settings file name too long for its field is refused, not cut",
                  {kLongName}, false, L"", L"", {}},
        ParseCase{"an after-restart command too long for its field is refused, not cut",
                  {L"/R", kLongCommand}, false, L"setup.ini", L"", {}},
        ParseCase{"/Silent", {L"/Silent"}, false, L"setup.ini", L"", {}, true},
        ParseCase{"-sIlEnT in mixed case behind a dash",
                  {L"-sIlEnT"}, false, L"setup.ini", L"", {}, true},
        ParseCase{"Silent is not quiet, nor quiet silent",
                  {L"/Q"}, true, L"setup.ini", L"", {}, false},
        ParseCase{"/Silent then a file name: the settings file",
                  {L"/Silent", L"other.ini"}, false, L"other.ini", L"", {}, true},
        ParseCase{"/Silent ends the after-restart command's mode as any word but Q does",
                  {L"/R", L"cmd.exe", L"/Silent", L"file.ini"}, false, L"file.ini", L"cmd.exe", {},
                  true},
        ParseCase{"/Uninstall", {L"/Uninstall"}, false, L"setup.ini", L"", {}, false, true},
        ParseCase{"/uninstall /silent then a file name",
                  {L"-UNINSTALL", L"/silent", L"suite.ini"}, false, L"suite.ini", L"", {}, true, true},
        ParseCase{"no one-letter forms: /S, /U and /L are other words",
                  {L"/R", L"cmd.exe", L"/S", L"/U", L"/L", L"file.ini"}, false, L"file.ini",
                  L"cmd.exe", {}},
        ParseCase{"a word is compared whole: /Silently and /Logs are other words",
                  {L"/Silently", L"/Logs", L"file.ini"}, false, L"file.ini", L"", {}},
        ParseCase{"/Log then a path", {L"/Log", L"%TEMP%\\suite.log"}, false, L"setup.ini", L"",
                  {}, false, false, L"%TEMP%\\suite.log", true},
        ParseCase{"-LOG in upper case behind a dash", {L"-LOG", L"D:\\x.log"}, false, L"setup.ini",
                  L"", {}, false, false, L"D:\\x.log", true},
        ParseCase{"/Log with two values: the second wins",
                  {L"/log", L"first.log", L"second.log"}, false, L"setup.ini", L"", {}, false,
                  false, L"second.log", true},
        ParseCase{"/Log's path, then another switch: the next value is the settings file",
                  {L"/Log", L"run.log", L"/Silent", L"other.ini"}, false, L"other.ini", L"", {},
                  true, false, L"run.log", true},
        ParseCase{"/Log's mode is held over Q, as R's is",
                  {L"/Log", L"run.log", L"/Q", L"later.log"}, true, L"setup.ini", L"", {}, false,
                  false, L"later.log", true},
        ParseCase{"/Log without a value gives no path",
                  {L"/Log"}, false, L"setup.ini", L"", {}},
        ParseCase{"/Log directly followed by a switch gives no path",
                  {L"/Log", L"/Silent", L"other.ini"}, false, L"other.ini", L"", {}, true},
        ParseCase{"/Log with an empty value gives no path, as an empty SETUP_LOG",
                  {L"/Log", L""}, false, L"setup.ini", L"", {}},
        ParseCase{"an empty /Log value takes back the path before it",
                  {L"/Log", L"run.log", L""}, false, L"setup.ini", L"", {}},
        ParseCase{"a /Log path too long for its field is refused, not cut",
                  {L"/Log", kLongLogPath}, false, L"setup.ini", L"", {}, false, false, L"", true,
                  true},
        ParseCase{"a /Log path that fits after one refused is taken",
                  {L"/Log", kLongLogPath, kLogPathThatFits}, false, L"setup.ini", L"", {}, false,
                  false, kLogPathThatFits, true, false},
        ParseCase{"the R and C modes give /Log no path",
                  {L"/R", L"run.log", L"/C", L"Main:x"}, false, L"setup.ini", L"run.log",
                  {{L"Main", L"x"}}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) {
        // Test names may hold only letters, digits and underscores here, so the descriptions with
        // their blanks and slashes cannot serve. The number is the row's position, so inserting a
        // row renames the ones behind it.
        return "case" + std::to_string(info.index);
    });

TEST(CommandLine, OverrideArgumentsTooLongForTheFieldAreRefusedNotCut)
{
    // The limit applies to the text after the colon: 1024 characters and a terminator need 1025
    // places, one more than the destination has.
    const std::wstring value = L"Main:" + std::wstring(1024, L'a');
    const wchar_t* argv[] = {L"Setup.exe", L"/C", value.c_str()};
    CommandLine commandLine;
    commandLine.ParseArguments(3, argv);
    wchar_t destination[1024] = L"untouched";
    EXPECT_EQ(OverrideLookup::TooLong, commandLine.FindArgumentOverride(L"Main", destination, 1024));
    // Unlike a cut copy, a refusal leaves the caller's earlier text whole.
    EXPECT_EQ(std::string("untouched"), Narrow(destination));

    // 1023 characters fit the field exactly.
    const std::wstring fits = L"Other:" + std::wstring(1023, L'b');
    const wchar_t* argv2[] = {L"Setup.exe", L"/C", fits.c_str()};
    // The same object is parsed a second time, and the override of the new arguments has to be
    // found.
    commandLine.ParseArguments(3, argv2);
    EXPECT_EQ(OverrideLookup::Copied, commandLine.FindArgumentOverride(L"Other", destination, 1024));
    EXPECT_EQ(1023u, std::wstring(destination).size());
    commandLine.FreeOverrides();
}

TEST(CommandLine, ALogPathFillsItsFieldExactlyAndOneCharacterMoreIsRefused)
{
    // The longest path that fits, with one place left for the terminator.
    const std::wstring fits(kLogSwitchValueCapacity - 1, L'p');
    const wchar_t* argv[] = {L"Setup.exe", L"/Log", fits.c_str()};
    CommandLine commandLine;
    commandLine.ParseArguments(3, argv);
    // Comparing the lengths is enough to show that nothing was cut, as the path consists of one
    // repeated character.
    EXPECT_EQ(fits.size(), std::wstring(commandLine.LogPath()).size());
    EXPECT_FALSE(commandLine.IsLogPathRefused());

    const std::wstring over(kLogSwitchValueCapacity, L'q');
    const wchar_t* argv2[] = {L"Setup.exe", L"/Log", over.c_str()};
    commandLine.ParseArguments(3, argv2);
    // The object held the fitting path from the first parse. A refused path must not leave that
    // one in force, or the log would go to a file this command line did not name.
    EXPECT_EQ(std::string(""), Narrow(commandLine.LogPath()));
    EXPECT_TRUE(commandLine.IsLogPathGiven());
    EXPECT_TRUE(commandLine.IsLogPathRefused());
    commandLine.FreeOverrides();
}

}  // namespace
