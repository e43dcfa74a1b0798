/*
 * Checks how a package's command becomes a running process: the line that is built, the expansion
 * of environment references, the refusal of what does not fit, and the exit code and mark that
 * come back. The fixture writes a fresh setup folder into the program's shared buffer, and
 * relative program names are joined to it. BuildPackageCommandLine and PreparePackageCommand are
 * tested without starting anything, while InstallPackage and UninstallPackage run a test program
 * or msiexec. Current directory and environment belong to the whole process, so these tests must
 * not run side by side in one process.
 */
#include "base/SetupTexts.h"
#include "base/Text.h"
#include "config/Package.h"
#include "config/ProductState.h"
#include "base/Holders.h"
#include "config/ExitCodeList.h"
#include "engine/CommandRunner.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

namespace {

// The product that good.msi installs; the installer test looks it up before and after each step.
const wchar_t kGoodProductCode[] = L"{6D1A2B3C-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";

// A setup folder whose path holds a blank, as under "Program Files" or a "Setup Disk".
class RunnerTest : public ::testing::Test {
protected:
    // This initialiser already asks folder for a path, so folder has to stay declared before
    // setupFolder: members are built in the order of their declaration.
    RunnerTest() : setupFolder(folder.File(L"setup disk"))
    {
        CreateDirectoryW(setupFolder.c_str(), nullptr);
        // The runner takes the setup folder from this shared buffer and not from a parameter, so
        // it has to be filled before a test builds a command line.
        CopyText(SetupFolderBuffer(), kSetupFolderCapacity, setupFolder.c_str());
        GetCurrentDirectoryW(MAX_PATH, savedDirectory);
    }
    // Tests move the current directory, on which the lookup of relative program paths depends.
    // Putting it back keeps one test from changing what the next one finds.
    ~RunnerTest() override { SetCurrentDirectoryW(savedDirectory); }

    // Gives a package with distinct arguments for each kind of run. The reinstall arguments are
    // fixed to /foums, so a line that shows them was built for a reinstall. An empty undo command
    // means a package without undo, which InstallPackage never marks.
    static Package MakePackage(const wchar_t* install, const wchar_t* installArgs,
                               const wchar_t* undo = L"", const wchar_t* undoArgs = L"")
    {
        Package p;
        CopyText(p.name, kPackageNameCapacity, L"Test package");
        CopyText(p.installCommand, kCommandTextCapacity, install);
        CopyText(p.installArguments, kCommandTextCapacity, installArgs);
        CopyText(p.reinstallArguments, kCommandTextCapacity, L"/foums");
        CopyText(p.undoCommand, kCommandTextCapacity, undo);
        CopyText(p.undoArguments, kCommandTextCapacity, undoArgs);
        p.hasUndo = undo[0] != L'\0';
        return p;
    }

    TestFolder folder;
    std::wstring setupFolder;
    wchar_t savedDirectory[MAX_PATH];
};

// The package's install command decides the form of the line. An msi goes behind msiexec, and a
// reinstall puts the arguments before the path: in a setup folder C:\a b, pkg.msi gives msiexec
// /foums "C:\a b\pkg.msi". For a program the path comes first in each kind of run, even when its
// undo command names an msi.
TEST_F(RunnerTest, CommandLinesAreBuiltAsTheTableSays)
{
    // A current directory with a program in it, and no blank in its path.
    TestFolder current;
    // The two bytes only make the file exist. Nothing is started here, so it need not be a real
    // program.
    WriteBytes(current.File(L"local.exe"), "MZ");
    ASSERT_TRUE(SetCurrentDirectoryW(current.Path().c_str()));
    const std::wstring sf = setupFolder;

    struct Case {
        const char* what;
        Package package;
        RunKind kind;
        // Zero means that a line was built. For another value the expected text is left empty and
        // is not compared.
        DWORD result;
        // Quotes appear where a name was joined to the setup folder, whose path holds a blank. A
        // path that is found as written goes into the line unchanged.
        std::wstring expected;
    } cases[] = {
        {"msi install", MakePackage(L"pkg.msi", L"/qn"), RunKind::Install, 0,
         L"msiexec /i \"" + sf + L"\\pkg.msi\" /qn"},
        {"msi reinstall puts the arguments first", MakePackage(L"pkg.msi", L"/qn"),
         RunKind::Reinstall, 0, L"msiexec /foums \"" + sf + L"\\pkg.msi\""},
        {"msi uninstall runs the undo command behind /x",
         MakePackage(L"pkg.msi", L"/qn", L"undo.exe", L"/quiet"), RunKind::Uninstall, 0,
         L"msiexec /x \"" + sf + L"\\undo.exe\" /quiet"},
        {"an extension in capitals is an msi", MakePackage(L"PKG.MSI", L"/qb"), RunKind::Install, 0,
         L"msiexec /i \"" + sf + L"\\PKG.MSI\" /qb"},
        {"a program is started directly", MakePackage(L"pkg.exe", L"/s"), RunKind::Install, 0,
         L"\"" + sf + L"\\pkg.exe\" /s"},
        {"a program's reinstall puts the path first", MakePackage(L"pkg.exe", L"/s"),
         RunKind::Reinstall, 0, L"\"" + sf + L"\\pkg.exe\" /foums"},
        {"a program's undo naming an msi is started directly",
         MakePackage(L"pkg.exe", L"/s", L"undo.msi", L"/qn"), RunKind::Uninstall, 0,
         L"\"" + sf + L"\\undo.msi\" /qn"},
        {"empty arguments leave the blank", MakePackage(L"pkg.exe", L""), RunKind::Install, 0,
         L"\"" + sf + L"\\pkg.exe\" "},
        {"a relative path under the current directory stays as written, unquoted",
         MakePackage(L"local.exe", L"/a"), RunKind::Install, 0, L"local.exe /a"},
        {"an absolute path that exists stays as written",
         MakePackage((current.Path() + L"\\local.exe").c_str(), L"/a"), RunKind::Install, 0,
         current.Path() + L"\\local.exe /a"},
        {"an environment reference at the start is joined to the setup folder",
         MakePackage(L"%SETUP_TEST_TOOLS%\\tool.exe", L"/a"), RunKind::Install, 0,
         L"\"" + sf + L"\\%SETUP_TEST_TOOLS%\\tool.exe\" /a"},
        {"kind 3 of an msi is refused", MakePackage(L"pkg.msi", L"/qn"), static_cast<RunKind>(3),
         ERROR_INSTALL_FAILURE, L""},
        {"kind 3 of a program runs like an install", MakePackage(L"pkg.exe", L"/s"),
         static_cast<RunKind>(3), 0, L"\"" + sf + L"\\pkg.exe\" /s"},
    };
    for (const Case& c : cases) {
        // The caller picks the path and arguments that belong to the kind, as the function takes
        // them separately from the package. The out-of-range kind 3 falls through to the install
        // command and its arguments.
        const bool uninstall = c.kind == RunKind::Uninstall;
        const bool reinstall = c.kind == RunKind::Reinstall;
        const wchar_t* path = uninstall ? c.package.undoCommand : c.package.installCommand;
        const wchar_t* args = uninstall ? c.package.undoArguments
                              : reinstall ? c.package.reinstallArguments
                                          : c.package.installArguments;
        wchar_t commandLine[kCommandLineCapacity];
        EXPECT_EQ(c.result, BuildPackageCommandLine(c.package, path, args, c.kind, commandLine))
            << c.what;
        if (c.result == 0) {
            EXPECT_EQ(Narrow(c.expected), Narrow(commandLine)) << c.what;
        }
    }
}

// A program path's references are expanded before it is looked for; the path and the
// arguments are each expanded once.
TEST_F(RunnerTest, AProgramPathsReferencesAreExpandedFirstAndOnlyOnce)
{
    TestFolder current;
    WriteBytes(current.File(L"local.exe"), "MZ");
    const std::wstring blank = current.File(L"with blank");
    CreateDirectoryW(blank.c_str(), nullptr);
    WriteBytes(blank + L"\tool.exe", "MZ");
    ASSERT_TRUE(SetCurrentDirectoryW(current.Path().c_str()));
    SetEnvironmentVariableW(L"SETUP_TEST_CURRENT", current.Path().c_str());
    SetEnvironmentVariableW(L"SETUP_TEST_BLANK", blank.c_str());
    // INDIRECT holds a reference as its value, which makes a second expansion visible. One pass
    // over %SETUP_TEST_INDIRECT% gives %SETUP_TEST_SUB%; a second pass would turn that into sub.
    SetEnvironmentVariableW(L"SETUP_TEST_SUB", L"sub");
    SetEnvironmentVariableW(L"SETUP_TEST_INDIRECT", L"%SETUP_TEST_SUB%");
    SetEnvironmentVariableW(L"SETUP_TEST_ARG", L"expanded");
    // A null value removes the variable, so a reference to it stays in the text as written even if
    // the surrounding environment had defined it.
    SetEnvironmentVariableW(L"SETUP_TEST_UNDEFINED", nullptr);
    // Two different limits: 300 characters can be expanded but are too long to be joined as a
    // path, while 1100 already exceed the field that takes the expanded path. Both end in
    // ERROR_FILENAME_EXCED_RANGE.
    SetEnvironmentVariableW(L"SETUP_TEST_LONGPATH", std::wstring(300, L'd').c_str());
    SetEnvironmentVariableW(L"SETUP_TEST_HUGEPATH", std::wstring(1100, L'h').c_str());
    // The arguments name this variable three times, so they expand to 3 * 3000 characters and two
    // blanks, 9002 in all.
    SetEnvironmentVariableW(L"SETUP_TEST_HUGE", std::wstring(3000, L'a').c_str());
    const std::wstring sf = setupFolder;
    const std::wstring huge = L"%SETUP_TEST_HUGE% %SETUP_TEST_HUGE% %SETUP_TEST_HUGE%";

    struct Case {
        const char* what;
        Package package;
        RunKind kind;
        DWORD result;
        // The one message expected in the log. A successful case shows the expanded line; a
        // refused one shows the text before the expansion that failed, so the maintainer of a
        // package can recognise his own entry.
        std::wstring logged;
    } cases[] = {
        {"a reference to a folder where the program is: used as written",
         MakePackage(L"%SETUP_TEST_CURRENT%\\local.exe", L"/a %SETUP_TEST_ARG%"), RunKind::Install, 0,
         L"  Command = " + current.Path() + L"\\local.exe /a expanded\r\n"},
        {"an expanded path with a blank is quoted",
         MakePackage(L"%SETUP_TEST_BLANK%\\tool.exe", L"/a"), RunKind::Install, 0,
         L"  Command = \"" + blank + L"\\tool.exe\" /a\r\n"},
        {"an expanded path that does not exist is joined to the setup folder",
         MakePackage(L"%SETUP_TEST_SUB%\\x.exe", L"/a"), RunKind::Install, 0,
         L"  Command = \"" + sf + L"\\sub\\x.exe\" /a\r\n"},
        {"an undo program through a reference",
         MakePackage(L"pkg.exe", L"", L"%SETUP_TEST_BLANK%\\tool.exe", L"/S _?=%SETUP_TEST_BLANK%"),
         RunKind::Uninstall, 0, L"  Command = \"" + blank + L"\\tool.exe\" /S _?=" + blank + L"\r\n"},
        {"a reinstall of a package through a reference keeps the arguments first",
         MakePackage(L"%SETUP_TEST_SUB%\\p.msi", L"/qn"), RunKind::Reinstall, 0,
         L"  Command = msiexec /foums \"" + sf + L"\\sub\\p.msi\"\r\n"},
        {"what the path expands to is not expanded again, the arguments once",
         MakePackage(L"%SETUP_TEST_INDIRECT%\\x.exe", L"%SETUP_TEST_INDIRECT%"), RunKind::Install, 0,
         L"  Command = \"" + sf + L"\\%SETUP_TEST_SUB%\\x.exe\" %SETUP_TEST_SUB%\r\n"},
        {"without a reference in the path the line is expanded whole once, as always",
         MakePackage(L"pkg.exe", L"%SETUP_TEST_INDIRECT%"), RunKind::Install, 0,
         L"  Command = \"" + sf + L"\\pkg.exe\" %SETUP_TEST_SUB%\r\n"},
        {"an undefined reference changes nothing: joined as written",
         MakePackage(L"%SETUP_TEST_UNDEFINED%\\tool.exe", L"/a"), RunKind::Install, 0,
         L"  Command = \"" + sf + L"\\%SETUP_TEST_UNDEFINED%\\tool.exe\" /a\r\n"},
        {"an expanded path too long to join is refused",
         MakePackage(L"%SETUP_TEST_LONGPATH%\\x.exe", L"/a"), RunKind::Install,
         ERROR_FILENAME_EXCED_RANGE,
         L"The command line is too long  Command = %SETUP_TEST_LONGPATH%\\x.exe\r\n"},
        {"an expansion beyond the path's field is refused, never cut",
         MakePackage(L"%SETUP_TEST_HUGEPATH%\\x.exe", L"/a"), RunKind::Install,
         ERROR_FILENAME_EXCED_RANGE,
         L"The command line is too long  Command = %SETUP_TEST_HUGEPATH%\\x.exe\r\n"},
        {"arguments that expand beyond the line's capacity",
         MakePackage(L"%SETUP_TEST_SUB%\\x.exe", huge.c_str()), RunKind::Install,
         ERROR_INSUFFICIENT_BUFFER,
         L"The command line is too long  Command = \"" + sf + L"\\sub\\x.exe\" " + huge + L"\r\n"},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        // A reinstall is put together by hand from the install command and the reinstall
        // arguments; the other kinds use the helpers that pick the fields from the package.
        const PackageCommand command =
            c.kind == RunKind::Uninstall ? UndoCommandOf(c.package)
            : c.kind == RunKind::Reinstall
                ? PackageCommand{c.package.installCommand, c.package.reinstallArguments, c.kind}
                : InstallCommandOf(c.package);
        TextBuffer expanded;
        EXPECT_EQ(c.result, PreparePackageCommand(c.package, command.program, command.arguments,
                                                  c.kind, expanded))
            << c.what;
        // Exactly one message is allowed, so a refusal must not log the command a second time as
        // if it had been started.
        const std::vector<std::wstring> messages = log.Messages();
        ASSERT_EQ(1u, messages.size()) << c.what;
        EXPECT_EQ(Narrow(c.logged), Narrow(messages[0])) << c.what;
        if (c.result == 0) {
            // Ties the log to the result: the text handed back for starting has to be the very
            // line that was logged.
            EXPECT_EQ(Narrow(c.logged), "  Command = " + Narrow(expanded.Get()) + "\r\n") << c.what;
        }
    }
    // Removes the variables named here from the environment of the test process, where later tests
    // would otherwise still find them.
    for (const wchar_t* name : {L"SETUP_TEST_CURRENT", L"SETUP_TEST_BLANK", L"SETUP_TEST_SUB",
                                L"SETUP_TEST_INDIRECT", L"SETUP_TEST_LONGPATH",
                                L"SETUP_TEST_HUGEPATH", L"SETUP_TEST_HUGE"}) {
        SetEnvironmentVariableW(name, nullptr);
    }
}

// The command interpreter expands the references of its own command line once more, a quoted
// path too: a batch file whose path would change there is not started. Only a pair of percent
// signs around a defined name (up to a colon: the interpreter's substring and replacement
// forms) changes a path.
TEST_F(RunnerTest, ABatchFileWhosePathTheCommandInterpreterWouldExpandIsNotStarted)
{
    // The runner expands a program path once, so the values below are what remains in the path for
    // the command interpreter to see. %SETUP_TEST_INDIRECT%\run.bat becomes
    // %SETUP_TEST_SUB%\run.bat, which the interpreter would change to sub\run.bat, a different
    // file from the one resolved.
    SetEnvironmentVariableW(L"SETUP_TEST_SUB", L"sub");
    SetEnvironmentVariableW(L"SETUP_TEST_INDIRECT", L"%SETUP_TEST_SUB%");
    // The name ends at the colon, so SETUP_TEST_SUB is what has to be looked up, not the text up
    // to the closing percent sign. The same holds for the replacement form below.
    SetEnvironmentVariableW(L"SETUP_TEST_SUBSTRING", L"%SETUP_TEST_SUB:~0,2%");
    SetEnvironmentVariableW(L"SETUP_TEST_REPLACED", L"%SETUP_TEST_SUB:s=t%");
    SetEnvironmentVariableW(L"SETUP_TEST_PERCENT", L"50%");
    // The two signs enclose an empty name, which is not a reference.
    SetEnvironmentVariableW(L"SETUP_TEST_DOUBLE", L"a%%b");
    // Three percent signs make two possible pairs. The first encloses an undefined name and the
    // second the text " and 100", which is no variable either, so the path stays as it is.
    SetEnvironmentVariableW(L"SETUP_TEST_OTHER", L"%SETUP_TEST_UNDEFINED% and 100%");
    SetEnvironmentVariableW(L"SETUP_TEST_UNDEFINED", nullptr);
    const std::wstring sf = setupFolder;
    struct Case {
        const char* what;
        const wchar_t* program;
        const wchar_t* path;  // the batch file's path once resolved
        bool refused;
    } cases[] = {
        {"a defined name", L"%SETUP_TEST_INDIRECT%\\run.bat", L"%SETUP_TEST_SUB%\\run.bat", true},
        {"a .cmd in any case", L"%SETUP_TEST_INDIRECT%\\RUN.CMD", L"%SETUP_TEST_SUB%\\RUN.CMD", true},
        {"the interpreter's substring form", L"%SETUP_TEST_SUBSTRING%\\run.bat",
         L"%SETUP_TEST_SUB:~0,2%\\run.bat", true},
        {"the interpreter's replacement form", L"%SETUP_TEST_REPLACED%\\run.bat",
         L"%SETUP_TEST_SUB:s=t%\\run.bat", true},
        {"an undefined name", L"%SETUP_TEST_UNDEFINED%\\run.bat", L"%SETUP_TEST_UNDEFINED%\\run.bat",
         false},
        {"one percent sign", L"%SETUP_TEST_PERCENT%\\run.bat", L"50%\\run.bat", false},
        {"two percent signs side by side", L"%SETUP_TEST_DOUBLE%\\run.bat", L"a%%b\\run.bat", false},
        {"an undefined name, then a percent sign", L"%SETUP_TEST_OTHER%\\run.bat",
         L"%SETUP_TEST_UNDEFINED% and 100%\\run.bat", false},
        {"a program is started by the platform, which expands nothing",
         L"%SETUP_TEST_INDIRECT%\\run.exe", L"%SETUP_TEST_SUB%\\run.exe", false},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        Package p = MakePackage(c.program, L"/a");
        TextBuffer expanded;
        // None of these paths exists as written, so each is joined to the setup folder before the
        // check.
        const std::wstring path = sf + L"\\" + c.path;
        // The extension decides as well: run.exe with the same defined reference is accepted,
        // because no interpreter reads its path.
        EXPECT_EQ(c.refused ? static_cast<DWORD>(ERROR_BAD_PATHNAME) : 0u,
                  PreparePackageCommand(p, p.installCommand, p.installArguments, RunKind::Install,
                                        expanded))
            << c.what;
        const std::vector<std::wstring> messages = log.Messages();
        ASSERT_EQ(1u, messages.size()) << c.what;
        EXPECT_EQ(c.refused ? "The command interpreter would expand the references in the batch "
                              "file's path: " + Narrow(path) + " is not started\r\n"
                            : "  Command = \"" + Narrow(path) + "\" /a\r\n",
                  Narrow(messages[0]))
            << c.what;
    }
    for (const wchar_t* name : {L"SETUP_TEST_SUB", L"SETUP_TEST_INDIRECT", L"SETUP_TEST_SUBSTRING",
                                L"SETUP_TEST_REPLACED", L"SETUP_TEST_PERCENT", L"SETUP_TEST_DOUBLE",
                                L"SETUP_TEST_OTHER"}) {
        SetEnvironmentVariableW(name, nullptr);
    }
}

// A package may list exit codes of its own that count as success or restart. They describe what
// its program returns, so an error of the runner with the same number must not match them: 122 is
// listed, yet the line that is too long once expanded leaves the package unmarked.
TEST_F(RunnerTest, APackagesOwnCodesCountOnlyForExitCodesItsProgramReturned)
{
    ASSERT_TRUE(CopyFileTo(BuildFile("testbin/TestPackage.exe"), setupFolder + L"\\pkg.exe"));
    SetEnvironmentVariableW(L"SETUP_TEST_HUGE", std::wstring(3000, L'h').c_str());
    struct Case {
        const char* what;
        const wchar_t* program;
        const wchar_t* arguments;
        const wchar_t* successCodes;
        const wchar_t* restartCodes;
        DWORD result;
        bool exitCodeRead;
        bool marked;
    } cases[] = {
        {"a listed success", L"pkg.exe", L"/exit:1", L"1", L"", 1, true, true},
        {"a listed restart", L"pkg.exe", L"/exit:1641", L"", L"0x669", 1641, true, true},
        {"a code of no list", L"pkg.exe", L"/exit:1", L"2", L"1641", 1, true, false},
        {"an unreadable list", L"pkg.exe", L"/exit:1", L"1 x", L"", 1, true, false},
        {"a program that cannot start, its error listed", L"missing.exe", L"", L"2 3", L"", 2,
         false, false},
        {"a line too long once expanded, its error listed", L"pkg.exe",
         L"%SETUP_TEST_HUGE% %SETUP_TEST_HUGE% %SETUP_TEST_HUGE%", L"122", L"",
         ERROR_INSUFFICIENT_BUFFER, false, false},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        // An undo command is always given, since without one the mark would stay off whatever the
        // exit code.
        Package p = MakePackage(c.program, c.arguments, L"pkg.exe");
        ParseExitCodeList(c.successCodes, p.successCodes);
        ParseExitCodeList(c.restartCodes, p.restartCodes);
        // Starts with the opposite of the expected value, so the check below passes only if
        // InstallPackage really sets the field.
        p.exitCodeRead = !c.exitCodeRead;
        const DWORD result = InstallPackage(p);
        // The platform may report a missing program as file not found (2) or path not found (3).
        // The case lists both codes as successes, so the test holds for either.
        EXPECT_TRUE(result == c.result || (c.result == 2 && result == ERROR_PATH_NOT_FOUND))
            << c.what << ": " << result;
        EXPECT_EQ(c.exitCodeRead, p.exitCodeRead) << c.what;
        EXPECT_EQ(c.marked, p.installedByThisRun) << c.what;
    }
}

// Paths around the limit of a Windows path: each that fits one runs whole, the first that does
// not is refused. A name joined to the setup folder (which holds a blank) is quoted; an
// absolute path not found as written is taken alone by the join, which would cut it.
TEST_F(RunnerTest, PathsAroundTheLimitOfAWindowsPathRunWholeOrAreRefused)
{
    // The two callbacks get the setup folder as a parameter because they are plain function
    // pointers, to which only lambdas without captures convert.
    struct Form {
        const char* what;
        // Both ends are included and lie on either side of the limit. MAX_PATH is 260 with the
        // terminator, so 259 characters is the longest path that fits.
        size_t first;
        size_t last;
        // The program path given for a path of that length, and the line it runs as.
        std::wstring (*path)(const std::wstring& setupFolder, size_t length);
        std::wstring (*line)(const std::wstring& setupFolder, const std::wstring& path);
    } forms[] = {
        {"a name joined to the setup folder", 250, 260,
         [](const std::wstring& folder, size_t length) {
             // The 5 stands for the backslash and ".exe". With a setup folder of 40 characters and
             // a length of 259 this gives 214 letters: 40 + 1 + 214 + 4 = 259. The setup folder
             // has to be shorter than 245 characters, or the unsigned subtraction would wrap
             // around for the first length of 250.
             return std::wstring(length - folder.size() - 5, L'n') + L".exe";
         },
         [](const std::wstring& folder, const std::wstring& path) {
             return L"\"" + folder + L"\\" + path + L"\" /a";
         }},
        {"an absolute path that is not there", 257, 262,
         [](const std::wstring&, size_t length) {
             return L"C:\\missing\\" + std::wstring(length - 15, L'n') + L".exe";
         },
         [](const std::wstring&, const std::wstring& path) { return path + L" /a"; }},
    };
    Package p = MakePackage(L"pkg.exe", L"/a");
    for (const Form& form : forms) {
        for (size_t length = form.first; length <= form.last; ++length) {
            const std::wstring path = form.path(setupFolder, length);
            wchar_t commandLine[kCommandLineCapacity];
            const DWORD result = BuildPackageCommandLine(p, path.c_str(), L"/a", RunKind::Install,
                                                         commandLine);
            if (length < MAX_PATH) {
                EXPECT_EQ(0u, result) << form.what << " of " << length << " characters";
                // Comparing the whole line catches a path that was accepted but shortened on the
                // way, which the result alone would not show.
                EXPECT_EQ(Narrow(form.line(setupFolder, path)), Narrow(commandLine))
                    << form.what << " of " << length << " characters";
            } else {
                EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), result)
                    << form.what << " of " << length << " characters was started as "
                    << Narrow(commandLine);
            }
        }
    }
}

TEST_F(RunnerTest, ACommandLineBeyondItsBufferIsNeverStarted)
{
    CapturedLog log;
    Package p = MakePackage(L"pkg.exe", L"/a");
    wchar_t commandLine[kCommandLineCapacity];

    // A program path that the path functions cannot join is refused, not shortened.
    const std::wstring longPath = std::wstring(1020, L'p') + L".exe";
    // The name has 1020 + 4 = 1024 characters, far beyond what a path may have once it is joined
    // to the setup folder.
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE),
              BuildPackageCommandLine(p, longPath.c_str(), L"/a", RunKind::Install, commandLine));

    // Arguments that push the line past 2048 characters: nothing starts, the start of the
    // line is logged.
    const std::wstring longArguments(2100, L'a');
    // The program itself is short here and only the arguments are too long. Starting a cut line
    // would run the program with other arguments than the package asked for, so the whole command
    // is refused.
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE),
              RunPackageCommand(p, p.installCommand, longArguments.c_str(), RunKind::Install));
    const std::vector<std::wstring> messages = log.Messages();
    ASSERT_EQ(1u, messages.size());
    const std::wstring expectedStart =
        L"The command line is too long  Command = \"" + setupFolder + L"\\pkg.exe\" aaaa";
    // Position 0 means that the message begins with this text. Where the logged line breaks off is
    // left open, apart from the upper bound on its length.
    EXPECT_EQ(0u, messages[0].find(expectedStart)) << Narrow(messages[0]);
    EXPECT_LT(messages[0].size(), 2200u);
}

TEST_F(RunnerTest, AnExpansionBeyondBothBuffersIsAFailureWithTheUnexpandedLineLogged)
{
    CapturedLog log;
    SetEnvironmentVariableW(L"SETUP_TEST_HUGE", std::wstring(3000, L'h').c_str());
    Package p = MakePackage(L"pkg.exe", L"%SETUP_TEST_HUGE% %SETUP_TEST_HUGE% %SETUP_TEST_HUGE%");
    const DWORD result = RunPackageCommand(p, p.installCommand, p.installArguments, RunKind::Install);
    // The error must read neither as success nor as 3010, the code for success with a restart
    // pending, or the setup would go on as if the package had been installed.
    EXPECT_NE(0u, result);
    EXPECT_NE(3010u, result);
    const std::vector<std::wstring> messages = log.Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("The command line is too long  Command = \"" + Narrow(setupFolder) +
                  "\\pkg.exe\" %SETUP_TEST_HUGE% %SETUP_TEST_HUGE% %SETUP_TEST_HUGE%\r\n",
              Narrow(messages[0]));
}

// A failed start has no message of its own at this level: the caller gets the system's error code
// as the result, and the log holds just the line that was tried.
TEST_F(RunnerTest, AProgramThatCannotStartReturnsThePlatformCodeWithOnlyTheCommandLogged)
{
    CapturedLog log;
    SetEnvironmentVariableW(L"SETUP_TEST_ARG", L"expanded");
    // The undo command is present, so the missing mark checked below can come only from the failed
    // start.
    Package p = MakePackage(L"missing.exe", L"/a %SETUP_TEST_ARG%", L"undo.exe");
    const DWORD result = InstallPackage(p);
    EXPECT_TRUE(result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) << result;
    EXPECT_FALSE(p.installedByThisRun);
    const std::vector<std::wstring> messages = log.Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("  Command = \"" + Narrow(setupFolder) + "\\missing.exe\" /a expanded\r\n",
              Narrow(messages[0]));
}

TEST_F(RunnerTest, ChildExitCodesComeBackExactlyAndSetTheMarkOnlyOnSuccessWithUndo)
{
    ASSERT_TRUE(CopyFileTo(BuildFile("testbin/TestPackage.exe"), setupFolder + L"\\pkg.exe"));
    const std::wstring record = folder.File(L"record.txt");
    // The mark needs both a successful code, which without lists of the package's own is 0 or 3010
    // here, and an undo command. The last code is above the range of a signed 32-bit number and
    // has to come back without a change of sign.
    struct Case {
        DWORD exitCode;
        bool withUndo;
        bool marked;
    } cases[] = {
        {0, true, true}, {3010, true, true}, {1603, true, false}, {0, false, false},
        {3010, false, false}, {42, true, false}, {0xC0000135u, true, false},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        // The code is written in decimal: 0xC0000135 is passed as /exit:3221225781.
        const std::wstring args = L"/exit:" + std::to_wstring(c.exitCode) + L" /record:" + record;
        Package p = MakePackage(L"pkg.exe", args.c_str(), c.withUndo ? L"pkg.exe" : L"");
        EXPECT_EQ(c.exitCode, InstallPackage(p)) << c.exitCode;
        EXPECT_EQ(c.marked, p.installedByThisRun) << c.exitCode << " undo " << c.withUndo;
        const std::vector<std::wstring> messages = log.Messages();
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ("  Command = \"" + Narrow(setupFolder) + "\\pkg.exe\" " + Narrow(args) + "\r\n",
                  Narrow(messages[0]));
    }
    // The child saw exactly the logged command line.
    const std::string recorded = ReadBytes(record);
    // Other runs follow the one with 3010, so its line is found only because the record gathers
    // the lines of several runs.
    EXPECT_NE(std::string::npos,
              recorded.find("\"" + Narrow(setupFolder) + "\\pkg.exe\" /exit:3010 /record:"))
        << recorded;

    // An unsuccessful run leaves an earlier mark in place; the uninstall sets it too.
    Package p = MakePackage(L"pkg.exe", L"/exit:0", L"pkg.exe", L"/exit:1603");
    EXPECT_EQ(0u, InstallPackage(p));
    EXPECT_EQ(1603u, UninstallPackage(p));
    EXPECT_TRUE(p.installedByThisRun);
    // This package is never installed here. The mark can therefore come only from the uninstall,
    // whose 3010 counts as success.
    Package q = MakePackage(L"pkg.exe", L"/exit:1", L"pkg.exe", L"/exit:3010");
    EXPECT_EQ(3010u, UninstallPackage(q));
    EXPECT_TRUE(q.installedByThisRun);
}

// A process of the test package that has ended with the given code; the caller closes it.
HANDLE EndedTestPackage(DWORD exitCode)
{
    std::wstring commandLine =
        L"\"" + BuildFile("testbin/TestPackage.exe") + L"\" /exit:" + std::to_wstring(exitCode);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write to its command line, so it gets the string's own buffer and not a
    // constant text.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    // Without the wait the exit code could be asked for while the process still runs, and the
    // system would then answer with STILL_ACTIVE, 259, instead of the real code.
    WaitForSingleObject(process.hProcess, INFINITE);
    return process.hProcess;
}

TEST(ReadExitCode, ACodeThatCannotBeReadIsTheSystemsErrorNeverSuccess)
{
    // The process has ended, but the open handle keeps its exit code readable until it is closed.
    HANDLE succeeded = EndedTestPackage(0);
    HANDLE failed = EndedTestPackage(42);
    ASSERT_NE(nullptr, succeeded);
    ASSERT_NE(nullptr, failed);
    // The same process through a handle that may wait for it but not ask about it: the
    // system refuses the question for real.
    HANDLE waitOnly = nullptr;
    // With no options given, the new handle gets just the access named here. SYNCHRONIZE allows
    // waiting; reading an exit code needs a query right.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), succeeded, GetCurrentProcess(), &waitOnly,
                                SYNCHRONIZE, FALSE, 0));
    // Shows that the handle is valid and the process has ended, so the error expected below comes
    // from the missing right alone. The exit code behind it is 0, the value that must not be made
    // up when the question fails.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(waitOnly, 0));
    struct Case {
        const char* what;
        HANDLE process;
        DWORD expected;
    } cases[] = {
        {"a process that succeeded", succeeded, 0},
        {"a process that failed", failed, 42},
        {"a handle without the right to query: access denied", waitOnly, ERROR_ACCESS_DENIED},
        {"no handle at all", nullptr, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, ReadExitCode(c.process)) << c.what;
    }
    CloseHandle(waitOnly);
    CloseHandle(failed);
    CloseHandle(succeeded);
}

TEST_F(RunnerTest, AnAlreadyInstalledPackageIsReinstalledWithItsReinstallArguments)
{
    ASSERT_TRUE(CopyFileTo(BuildFile("testbin/TestPackage.exe"), setupFolder + L"\\pkg.exe"));
    CapturedLog log;
    // The install arguments would end with 1603 and the reinstall arguments set next with 0, so
    // the result proves which ones were used.
    Package p = MakePackage(L"pkg.exe", L"/exit:1603", L"pkg.exe");
    CopyText(p.reinstallArguments, kCommandTextCapacity, L"/exit:0 /again");
    // This flag is what turns InstallPackage from an install into a reinstall.
    p.alreadyInstalled = true;
    EXPECT_EQ(0u, InstallPackage(p));
    EXPECT_TRUE(p.installedByThisRun) << "a successful reinstall with an undo command is marked";
    const std::vector<std::wstring> messages = log.Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("  Command = \"" + Narrow(setupFolder) + "\\pkg.exe\" /exit:0 /again\r\n",
              Narrow(messages[0]));
}

TEST_F(RunnerTest, AWindowsInstallerPackageInstallsAndUninstallsThroughMsiexec)
{
    ASSERT_TRUE(CopyFileTo(BuildFile("fixtures/good.msi"), setupFolder + L"\\good.msi"));
    ASSERT_TRUE(CopyFileTo(BuildFile("fixtures/fail.msi"), setupFolder + L"\\fail.msi"));
    // Whatever happens below, the shared prefix is left without the product.
    struct RemoveProduct {
        // Runs on each way out of the test, also when an ASSERT returns early. It asks for the
        // product first, so after a normal run, where the product is already gone, no msiexec is
        // started.
        ~RemoveProduct()
        {
            Package undo = MakePackage(L"good.msi", L"", L"good.msi", L"/qn");
            if (IsProductInstalled(kGoodProductCode)) {
                UninstallPackage(undo);
            }
        }
    } removeProduct;
    // The guard above already exists at this point, so a product left over from an earlier run
    // fails this test but is removed for the next one.
    ASSERT_FALSE(IsProductInstalled(kGoodProductCode)) << "the prefix starts without the product";

    CapturedLog log;
    Package good = MakePackage(L"good.msi", L"/qn", L"good.msi", L"/qn");
    EXPECT_EQ(0u, InstallPackage(good));
    EXPECT_TRUE(good.installedByThisRun);
    EXPECT_TRUE(IsProductInstalled(kGoodProductCode));

    EXPECT_EQ(0u, UninstallPackage(good));
    EXPECT_FALSE(IsProductInstalled(kGoodProductCode));

    Package fail = MakePackage(L"fail.msi", L"/qn", L"fail.msi", L"/qn");
    // 1603 is the Windows Installer's code for a fatal error during installation. It comes back
    // through msiexec unchanged and leaves the package unmarked in spite of its undo command.
    EXPECT_EQ(1603u, InstallPackage(fail));
    EXPECT_FALSE(fail.installedByThisRun);

    const std::vector<std::wstring> messages = log.Messages();
    // One message for each run in order: install, uninstall, failed install. The product lookups
    // in between add nothing to the log.
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ("  Command = msiexec /i \"" + Narrow(setupFolder) + "\\good.msi\" /qn\r\n",
              Narrow(messages[0]));
    EXPECT_EQ("  Command = msiexec /x \"" + Narrow(setupFolder) + "\\good.msi\" /qn\r\n",
              Narrow(messages[1]));
    EXPECT_EQ("  Command = msiexec /i \"" + Narrow(setupFolder) + "\\fail.msi\" /qn\r\n",
              Narrow(messages[2]));

    // A text that is no product code at all has to read as not installed.
    EXPECT_FALSE(IsProductInstalled(L"not a product code"));
}

}  // namespace
