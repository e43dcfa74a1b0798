// The Windows Installer options of the SETUP section: the verbose log of each msiexec command
// and the wait while Windows Installer is busy.
#include "base/SetupTexts.h"
#include "base/Text.h"
#include "config/MsiSettings.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"
#include "engine/CommandRunner.h"
#include "engine/InstallSequence.h"
#include "engine/InstallerBusyWait.h"
#include "engine/MsiLog.h"
#include "base/Holders.h"

#include "SequenceFixture.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(MsiLogFileNameTest, EveryCharacterButLettersDigitsPointHyphenAndUnderscoreBecomesAnUnderscore)
{
    const struct {
        const wchar_t* section;
        const wchar_t* name;
    } cases[] = {
        {L"Suite", L"Suite"},
        {L"Suite-2.1_x64", L"Suite-2.1_x64"},
        {L"My Suite", L"My_Suite"},
        {L"a\\b/c:d*e?f\"g<h>i|j", L"a_b_c_d_e_f_g_h_i_j"},
        {L"100%", L"100_"},
        {L"Caf\u00e9 \u00dcber", L"Caf___ber"},
        {L"tab\there", L"tab_here"},
        {L"..", L".."},
        {L"AZaz09", L"AZaz09"},
        {L"@[`{", L"____"},
    };
    for (const auto& c : cases) {
        wchar_t name[kPackageNameCapacity];
        MsiLogFileName(c.section, name, kPackageNameCapacity);
        EXPECT_EQ(Narrow(c.name), Narrow(name)) << Narrow(c.section);
    }
    // The capacity includes the terminator, which leaves three characters of "a_b_c_d".
    wchar_t small[4];
    MsiLogFileName(L"a b c d", small, 4);
    EXPECT_EQ("a_b", Narrow(small)) << "cut to the capacity";
}

TEST(MsiWaitSecondsTest, OnlyAWholeNumberFromOneTo3600Counts)
{
    // Zero is the answer for anything that does not count, so "0" and a malformed value look the
    // same to the caller. Leading zeros do not make a number octal: "0060" is 60. The fourteen
    // nines must not wrap round to a number within the range.
    const struct {
        const wchar_t* value;
        unsigned int seconds;
    } cases[] = {
        {L"1", 1},       {L"60", 60},      {L"3600", 3600}, {L"0060", 60},
        {L"0", 0},       {L"3601", 0},     {L"", 0},        {L"-5", 0},
        {L"+5", 0},      {L"5s", 0},       {L"5 0", 0},     {L"0x10", 0},
        {L"1.5", 0},     {L"99999999999999", 0},            {L"sixty", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.seconds, ParseMsiWaitSeconds(c.value)) << Narrow(c.value);
    }
}

// A settings file with the key, and a list with one package of each kind.
class MsiLogTest : public ::testing::Test {
protected:
    MsiLogTest()
    {
        // The packages name their files without a path. With the setup folder set to the test's
        // own folder, "suite.msi" turns into a full path there, which the expected command lines
        // rely on.
        CopyText(SetupFolderBuffer(), kSetupFolderCapacity, folder.Path().c_str());
        msi = Add(L"Suite 1+x", L"suite.msi");
        exe = Add(L"Tools", L"tools.exe");
    }
    ~MsiLogTest() override
    {
        // Later tests of this program run without the key.
        WriteSettingsFile(folder.File(L"setup.ini"), L"[SETUP]\r\nSETUP_PRODUCT_NAME=x\r\n");
        GetSetupIni().OpenSettings(folder.File(L"setup.ini").c_str());
        // The log folder is state of the whole program and is worked out anew at each call, so
        // after the key is gone from the settings this call has to follow. The test folder is
        // still there, because members are destroyed after this body.
        PrepareMsiLogFolder(PackageList(), false);
    }
    // The list takes the package over, so the returned pointer is for looking at it and must not
    // be freed by a test.
    Package* Add(const wchar_t* section, const wchar_t* command)
    {
        Package* p = HeapNew<Package>();
        CopyText(p->section, kPackageNameCapacity, section);
        CopyText(p->name, kPackageNameCapacity, section);
        CopyText(p->installCommand, kCommandTextCapacity, command);
        CopyText(p->installArguments, kCommandTextCapacity, L"/qn");
        CopyText(p->reinstallArguments, kCommandTextCapacity, L"/foums");
        CopyText(p->undoCommand, kCommandTextCapacity, command);
        CopyText(p->undoArguments, kCommandTextCapacity, L"/qn");
        p->hasUndo = true;
        list.Adopt(p);
        return p;
    }
    // Writes the settings anew with the given folder and reads them before the folder is prepared,
    // so a test can call it several times. With create false the folder is worked out but not
    // made.
    MsiLogFolderState Prepare(const std::wstring& value, bool create = true)
    {
        WriteSettingsFile(folder.File(L"setup.ini"),
                          L"[SETUP]\r\nSETUP_PRODUCT_NAME=x\r\nSETUP_MSI_LOG_FOLDER=" + value + L"\r\n");
        EXPECT_TRUE(GetSetupIni().OpenSettings(folder.File(L"setup.ini").c_str()));
        return PrepareMsiLogFolder(list, create);
    }
    // Builds the command line as a run would, without starting it. A reinstall uses the install
    // command with the reinstall arguments in place of its own. Each call also writes a "  Command
    // = " line to the log, which the tests that count messages include.
    std::wstring Command(const Package& p, RunKind kind)
    {
        TextBuffer expanded;
        const PackageCommand command = kind == RunKind::Uninstall ? UndoCommandOf(p) : InstallCommandOf(p);
        EXPECT_EQ(0u, PreparePackageCommand(p, command.program,
                                            kind == RunKind::Reinstall ? p.reinstallArguments
                                                                       : command.arguments,
                                            kind, expanded));
        return expanded.Get();
    }

    TestFolder folder;
    PackageList list;
    Package* msi;
    Package* exe;
};

TEST_F(MsiLogTest, EachMsiexecCommandEndsWithItsLogAndTheFolderIsMadeWithAllItsLevels)
{
    CapturedLog log;
    // The setting names the folder through a variable to show that it is expanded. Nothing exists
    // below the test folder yet, so logs, a and b are three levels to be made.
    SetEnvironmentVariableW(L"SETUP_TEST_LOGS", folder.File(L"logs").c_str());
    ASSERT_EQ(MsiLogFolderState::Usable, Prepare(L"%SETUP_TEST_LOGS%\\a\\b"));
    const std::wstring logs = folder.File(L"logs\\a\\b");
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES != GetFileAttributesW(logs.c_str()), true) << "made";
    EXPECT_EQ(Narrow(logs), Narrow(MsiLogFolder())) << "expanded";

    const std::wstring msiPath = folder.File(L"suite.msi");
    // The section "Suite 1+x" becomes "Suite_1_x" in the file name, and the kind of run gives the
    // ending, so the three runs write to separate logs. In the reinstall row /foums stands in the
    // place of /i, and /qn is not carried over. The plus sign in /l*v+ makes msiexec append to a
    // log that is already there.
    const struct {
        RunKind kind;
        std::wstring command;
        std::wstring log;
    } cases[] = {
        {RunKind::Install, L"msiexec /i " + msiPath + L" /qn", logs + L"\\Suite_1_x-install.log"},
        {RunKind::Reinstall, L"msiexec /foums " + msiPath, logs + L"\\Suite_1_x-reinstall.log"},
        {RunKind::Uninstall, L"msiexec /x " + msiPath + L" /qn", logs + L"\\Suite_1_x-uninstall.log"},
    };
    for (const auto& c : cases) {
        wchar_t path[MAX_PATH];
        ASSERT_TRUE(MsiLogPath(*msi, c.kind, path)) << Narrow(c.log);
        EXPECT_EQ(Narrow(c.log), Narrow(path));
        EXPECT_EQ(Narrow(c.command + L" /l*v+ \"" + c.log + L"\""), Narrow(Command(*msi, c.kind)));
    }
    // A program's commands are never touched.
    wchar_t path[MAX_PATH] = L"x";
    EXPECT_FALSE(MsiLogPath(*exe, RunKind::Install, path));
    // The path was set to "x" beforehand, so the zero shows that a refusal empties it and leaves
    // no old path behind.
    EXPECT_EQ(L'\0', path[0]);
    EXPECT_EQ(Narrow(folder.File(L"tools.exe") + L" /qn"), Narrow(Command(*exe, RunKind::Install)));
    EXPECT_EQ(std::string::npos, Narrow(Command(*exe, RunKind::Uninstall)).find("/l*v"));
    EXPECT_FALSE(MsiLogPath(*msi, static_cast<RunKind>(7), path)) << "a kind outside the table";

    // Only the command lines were logged: no refusal.
    for (const std::wstring& m : log.Messages()) {
        EXPECT_EQ(0u, m.find(L"  Command = ")) << Narrow(m);
    }
}

TEST_F(MsiLogTest, AFolderEndingInABackslashGetsNoSecondOne)
{
    // The backslash is put between folder and file name only where it is needed, so this setting
    // gives the same path as one without it.
    ASSERT_EQ(MsiLogFolderState::Usable, Prepare(folder.File(L"logs") + L"\\"));
    wchar_t path[MAX_PATH];
    ASSERT_TRUE(MsiLogPath(*msi, RunKind::Install, path));
    EXPECT_EQ(Narrow(folder.File(L"logs\\Suite_1_x-install.log")), Narrow(path));
}

TEST_F(MsiLogTest, AFolderThatCannotBeUsedIsToldOnceAndTheCommandsRunWithoutTheArgument)
{
    WriteBytes(folder.File(L"afile"), "x");
    // The 270 letters alone pass MAX_PATH, which is 260 with the terminator, whatever the test
    // folder is called. The message shows the first 259 characters of the path.
    const std::wstring tooLong = folder.File(std::wstring(270, L'l'));
    // The error numbers are those of Windows: 80 says that a file of this name exists, 3 that the
    // path above was not found, 206 that the name is too long.
    const struct {
        const char* what;
        std::wstring value;
        MsiLogFolderState state;
        std::wstring line;
    } cases[] = {
        {"a file in the way", folder.File(L"afile"), MsiLogFolderState::NotCreated,
         L"Refused: SETUP_MSI_LOG_FOLDER cannot be made (error 80): " + folder.File(L"afile") +
             L"; msiexec runs without a verbose log\r\n"},
        {"a level below a file", folder.File(L"afile\\logs"), MsiLogFolderState::NotCreated,
         L"Refused: SETUP_MSI_LOG_FOLDER cannot be made (error 3): " + folder.File(L"afile\\logs") +
             L"; msiexec runs without a verbose log\r\n"},
        {"too long for a path", tooLong, MsiLogFolderState::TooLong,
         L"Refused: SETUP_MSI_LOG_FOLDER cannot be made (error 206): " + tooLong.substr(0, MAX_PATH - 1) +
             L"; msiexec runs without a verbose log\r\n"},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        EXPECT_EQ(c.state, Prepare(c.value)) << c.what;
        wchar_t path[MAX_PATH];
        EXPECT_FALSE(MsiLogPath(*msi, RunKind::Install, path)) << c.what;
        // The command must still be complete, just without the log argument: a log that cannot be
        // written does not stop an installation.
        EXPECT_EQ(L"msiexec /i " + folder.File(L"suite.msi") + L" /qn", Command(*msi, RunKind::Install))
            << c.what;
        const std::vector<std::wstring> messages = log.Messages();
        // One refusal from Prepare and one command line. MsiLogPath failing in between adds no
        // message of its own.
        ASSERT_EQ(2u, messages.size()) << c.what;
        EXPECT_EQ(Narrow(c.line), Narrow(messages[0])) << c.what;
    }
}

TEST_F(MsiLogTest, APathTooLongForOnePackageIsToldAtEachOfItsCommands)
{
    CapturedLog log;
    Package* longer = Add(std::wstring(240, L's').c_str(), L"long.msi");
    const std::wstring logs = folder.File(L"logs");
    ASSERT_EQ(MsiLogFolderState::Usable, Prepare(logs));
    wchar_t path[MAX_PATH];
    // The section is cut where the package keeps it; the path would still be too long here.
    ASSERT_GE(logs.size() + 1 + 240 + 12, static_cast<size_t>(MAX_PATH));
    EXPECT_FALSE(MsiLogPath(*longer, RunKind::Install, path));
    EXPECT_EQ(std::string::npos, Narrow(Command(*longer, RunKind::Install)).find("/l*v"));
    EXPECT_TRUE(MsiLogPath(*msi, RunKind::Install, path)) << "the others keep theirs";
    const std::vector<std::wstring> messages = log.Messages();
    // The refusal comes from building the command, not from the direct calls of MsiLogPath, so
    // there is one of it followed by the command line.
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ("Refused: the verbose log of " + std::string(240, 's') +
                  " would be a path over 259 characters; msiexec runs without it\r\n",
              Narrow(messages[0]));
}

TEST_F(MsiLogTest, WithoutAWindowsInstallerPackageOrWhenOnlyPlannedNothingIsMade)
{
    CapturedLog log;
    const std::wstring logs = folder.File(L"logs");
    // Usable is the answer although the folder does not exist, so a plan shows the same command
    // line that a real run would use.
    EXPECT_EQ(MsiLogFolderState::Usable, Prepare(logs, false)) << "the checker";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(logs.c_str()));
    wchar_t path[MAX_PATH];
    EXPECT_TRUE(MsiLogPath(*msi, RunKind::Install, path)) << "its plan shows the argument";

    // Both packages belonged to the list, so exe is set anew and msi is not used from here on.
    list.DestroyPackageList();
    exe = Add(L"Tools", L"tools.exe");
    EXPECT_EQ(MsiLogFolderState::Usable, Prepare(logs));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(logs.c_str()));
    // The state still says that the path is too long, but no message follows, since no package in
    // the list would have used the log.
    EXPECT_EQ(MsiLogFolderState::TooLong, Prepare(folder.File(std::wstring(270, L'l'))));
    EXPECT_TRUE(log.Messages().empty()) << "nothing said without a Windows Installer package";
}

// Holds Windows Installer's mutex from another thread, owned, for a while.
class MutexOwner {
public:
    explicit MutexOwner(DWORD milliseconds)
    {
        // The constructor returns only when the thread has the mutex; otherwise the first look of
        // a test could come too early and find it free. The thread is done with the event once it
        // is set, so the handle can be closed here.
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Another thread is needed because a mutex lets its owner take it again: held by the
        // test's own thread, it would look free to the code under test.
        thread_ = std::thread([ready, milliseconds] {
            // The TRUE gives ownership only if this call creates the mutex. An existing one is
            // merely opened, so nothing else may hold a handle to it at this moment.
            HANDLE mutex = CreateMutexW(nullptr, TRUE, kWindowsInstallerMutexName);
            SetEvent(ready);
            Sleep(milliseconds);
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
    // Waits until the time is up and the mutex is released, so a block lasts at least as long as
    // its owner and the next one starts with the mutex free.
    ~MutexOwner() { thread_.join(); }

private:
    std::thread thread_;
};

class CancelAfterFirstLook : public RecordingWindow {
public:
    // The first look, made before the package starts, says no and lets the sequence reach the
    // wait; each later one says yes. The counter is mutable because the window is asked through a
    // const method.
    bool IsCancelled() const override { return ++looks > 1; }
    mutable int looks = 0;
};

DWORD RunMsiWait(Package& package)
{
    // Stands in for running a command: it only waits, and turns a cancelled wait into the exit
    // code by which Windows Installer reports that the user gave up.
    return WaitBeforeMsiexec(package) ? 0 : ERROR_INSTALL_USEREXIT;
}

std::vector<std::string> Lines(CapturedLog& log)
{
    std::vector<std::string> lines;
    for (const std::wstring& m : log.Messages()) {
        lines.push_back(Narrow(m));
    }
    return lines;
}

// One test, so that no other of this program holds the mutex meanwhile.
TEST(InstallerBusyWaitTest, BusyOnlyWhileOwnedAndTheWaitEndsOnRelease_TimeOrCancel)
{
    // Holds only while no installation runs on the machine, since a real one takes this same
    // mutex.
    EXPECT_FALSE(IsWindowsInstallerBusy()) << "no mutex";
    {
        // The mutex exists but has no owner. Its mere existence must not count as busy, because a
        // process may keep a handle open between installations.
        HandleHolder unowned(CreateMutexW(nullptr, FALSE, kWindowsInstallerMutexName));
        EXPECT_FALSE(IsWindowsInstallerBusy()) << "a mutex nobody owns";
        EXPECT_FALSE(IsWindowsInstallerBusy()) << "and the test took it only for a moment";
        CapturedLog log;
        EXPECT_EQ(InstallerWait::NotBusy, WaitForWindowsInstaller(5, nullptr));
        EXPECT_TRUE(Lines(log).empty());
    }
    {
        // The 800 milliseconds start before the clock is read below, so a little less is left to
        // wait; hence the lower bound of 500. The upper one of 5000 stays well under the limit of
        // ten seconds and shows that the release ended the wait.
        MutexOwner owner(800);
        EXPECT_TRUE(IsWindowsInstallerBusy()) << "owned by another thread";
        CapturedLog log;
        const DWORD started = GetTickCount();
        EXPECT_EQ(InstallerWait::Freed, WaitForWindowsInstaller(10, nullptr));
        const DWORD waited = GetTickCount() - started;
        EXPECT_GE(waited, 500u);
        EXPECT_LT(waited, 5000u);
        const std::vector<std::string> lines = Lines(log);
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ("[Info] Windows Installer is busy; waiting up to 10 seconds\r\n", lines[0]);
        EXPECT_TRUE(lines[1].rfind("[Info] Waited 0.", 0) == 0 || lines[1].rfind("[Info] Waited 1.", 0) == 0)
            << lines[1];
        EXPECT_NE(std::string::npos, lines[1].find(" seconds for Windows Installer: free\r\n")) << lines[1];
    }
    EXPECT_FALSE(IsWindowsInstallerBusy()) << "released";
    {
        // Held for longer than the one second allowed. The wait must end before 2500, while the
        // mutex is still owned, so the limit ended it and not the release. The lower bound of 950
        // leaves room for the coarse steps of GetTickCount.
        MutexOwner owner(3000);
        CapturedLog log;
        const DWORD started = GetTickCount();
        EXPECT_EQ(InstallerWait::TimedOut, WaitForWindowsInstaller(1, nullptr));
        const DWORD waited = GetTickCount() - started;
        EXPECT_GE(waited, 950u);
        EXPECT_LT(waited, 2500u);
        const std::vector<std::string> lines = Lines(log);
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ("[Info] Windows Installer is busy; waiting up to 1 seconds\r\n", lines[0]);
        EXPECT_NE(std::string::npos, lines[1].find(" seconds for Windows Installer: still busy\r\n"))
            << lines[1];
    }
    {
        // Cancel while waiting in the sequence: the command does not run, the run is aborted as
        // on a click before the package, and the package keeps no result.
        MutexOwner owner(1500);
        CapturedLog log;
        SetupOptions options(SetupTextsModule());
        PackageList list;
        Package* p = NewPackage(L"Suite");
        CopyText(p->installCommand, kCommandTextCapacity, L"suite.msi");
        list.Adopt(p);
        CancelAfterFirstLook window;
        // The number of seconds is kept for the whole program, so each block that sets it puts it
        // back to 0; otherwise later msiexec commands would wait too.
        UseMsiWaitSeconds(30);
        // Both run functions only wait, so no msiexec is started.
        const PackageActions actions = {RunMsiWait, RunMsiWait, [] { return false; },
                                        [] { return false; }};
        // Refused as a whole: the cancelled wait must reach the sequence as the user's exit and
        // abort the run, not be booked as a failed package. That is why the package below keeps
        // NotRun.
        EXPECT_FALSE(RunInstallSequence(options, list, window, actions));
        EXPECT_TRUE(options.IsAborted());
        EXPECT_FALSE(p->installRan);
        EXPECT_EQ(PackageOutcome::NotRun, p->outcome);
        const std::vector<std::string> lines = Lines(log);
        // The exact count matters: there is no line for a command or a result between the end of
        // the wait and the cancellation.
        ASSERT_EQ(4u, lines.size());
        EXPECT_EQ("Installation started: Suite\r\n", lines[0]);
        EXPECT_EQ("[Info] Windows Installer is busy; waiting up to 30 seconds\r\n", lines[1]);
        EXPECT_NE(std::string::npos, lines[2].find(" seconds for Windows Installer: cancelled\r\n"))
            << lines[2];
        EXPECT_EQ("User cancelled installation\r\n", lines[3]);

        // Outside the sequence (the rollback) the window's Cancel does not end a wait.
        CapturedLog rollbackLog;
        // The owner holds the mutex for 1500 milliseconds in all. The one-second wait can run out
        // only if the cancelled sequence before it took less than about half a second.
        UseMsiWaitSeconds(1);
        // A wait that ran out answers true like one that ended well, so the command goes ahead
        // although Windows Installer is still busy.
        EXPECT_TRUE(WaitBeforeMsiexec(*p));
        EXPECT_NE(std::string::npos, Lines(rollbackLog).back().find("still busy")) << "waited out";
        UseMsiWaitSeconds(0);
    }
    {
        // Without a wait, or for a program, nothing is looked at.
        MutexOwner owner(1000);
        CapturedLog log;
        Package msi;
        // The two reasons not to wait are tried apart: first a Windows Installer package with the
        // wait at 0, then a program with 30 seconds set. The .msi or .exe ending of the command is
        // all that differs between the packages.
        CopyText(msi.installCommand, kCommandTextCapacity, L"suite.msi");
        EXPECT_TRUE(WaitBeforeMsiexec(msi));
        UseMsiWaitSeconds(30);
        Package program;
        CopyText(program.installCommand, kCommandTextCapacity, L"tools.exe");
        EXPECT_TRUE(WaitBeforeMsiexec(program));
        UseMsiWaitSeconds(0);
        // The mutex is owned meanwhile, so a wait in either case would have written its "is busy"
        // line.
        EXPECT_TRUE(Lines(log).empty());
    }
}

}  // namespace
