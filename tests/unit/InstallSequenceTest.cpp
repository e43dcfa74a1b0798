/*
 * Runs RunInstallSequence and RunRollback over small package lists and compares three records with
 * exact expectations: the commands called, the log lines and the window events. Most tests use
 * recording actions whose results come from one scenario shared by the whole program, so it has to
 * be reset before each test and each table case. An install walk leaves marks and outcomes on the
 * packages, and the rollback walk works from those marks; some tests set the marks by hand
 * instead. One test runs the real install and undo functions to follow a pin check in the status.
 */
#include "engine/InstallSequence.h"
#include "engine/Rollback.h"
#include "log/SetupLog.h"
#include "config/ExitCodeList.h"
#include "base/SetupTexts.h"
#include "base/Sha256.h"
#include "engine/CommandRunner.h"
#include "engine/PinCheckStatus.h"

#include "SequenceFixture.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so log, options, list and window start fresh. The
// scenario lives outside of it and would carry results, hooks and recorded calls from one test
// into the next.
class SequenceTest : public ::testing::Test {
protected:
    SequenceTest() : options(SetupTextsModule()) { CurrentScenario() = Scenario(); }

    // The returned pointer still refers to the package in the list, so a test can set its fields
    // before the walk and read its outcome afterwards.
    Package* Add(const wchar_t* name, bool hasUndo = true)
    {
        Package* p = NewPackage(name, hasUndo);
        list.Adopt(p);
        return p;
    }
    bool RunSequence() { return RunInstallSequence(options, list, window, RecordingActions()); }
    bool RunUndo() { return RunRollback(options, list, window, RecordingActions()); }
    Lines Logged()
    {
        Lines lines;
        for (const std::wstring& m : log.Messages()) {
            // The system's text of an error differs between systems; its code does not.
            const std::string line = Narrow(m);
            // An error line keeps only its part up to the first bracket: "[Error: 5] some text"
            // becomes "[Error: 5]". Without a closing bracket find gives npos, npos + 1 wraps to
            // 0, and the line comes out empty, which fails the comparison.
            lines.push_back(line.rfind("[Error: ", 0) == 0 ? line.substr(0, line.find(']') + 1)
                                                            : line);
        }
        return lines;
    }
    Scenario& scenario() { return CurrentScenario(); }

    CapturedLog log;
    SetupOptions options;
    PackageList list;
    RecordingWindow window;
};

TEST_F(SequenceTest, AnEmptyListSetsTheRangeToZeroAndSucceedsSilently)
{
    EXPECT_TRUE(RunSequence());
    // The range is set even for no packages, but the window is neither shown nor hidden.
    EXPECT_EQ(Lines{"range 0"}, window.events);
    EXPECT_EQ(Lines{}, Logged());
    EXPECT_FALSE(options.IsAborted());
}

TEST_F(SequenceTest, EveryPackageRunsInOrderAndARestartRequestIsKept)
{
    Add(L"One");
    Add(L"Two");
    Add(L"Three", false);
    // 3010 is the Windows Installer code for success with a restart required. The walk notes the
    // request in the options and still goes on to Three.
    scenario().installResults["Two"] = 3010;
    EXPECT_TRUE(RunSequence());
    EXPECT_EQ((Lines{"install One", "install Two", "install Three"}), scenario().calls);
    EXPECT_EQ((Lines{"Installation started: One\r\n", "Installation succeeded: One\r\n",
                     "Installation started: Two\r\n", "Installation succeeded: Two\r\n",
                     "[Info] Reboot is required\r\n", "Installation started: Three\r\n",
                     "Installation succeeded: Three\r\n"}),
              Logged());
    // Each package gives the same three events: the window is shown, the text is set, the bar
    // steps. The step belongs to reaching a package, not to finishing it.
    EXPECT_EQ((Lines{"range 3", "show", "text Installing One ...", "step 1", "show",
                     "text Installing Two ...", "step 1", "show", "text Installing Three ...",
                     "step 1"}),
              window.events);
    EXPECT_TRUE(options.IsRestartRequired());
    EXPECT_FALSE(options.IsAborted());
}

// Two failures that differ only in ignoreFailure: 1603 is logged and passed over, 5 ends the walk,
// so Never is not called.
TEST_F(SequenceTest, AFailureAbortsUnlessItIsIgnored)
{
    Add(L"One");
    Add(L"Ignored")->ignoreFailure = true;
    Add(L"Fails");
    Add(L"Never");
    scenario().installResults["Ignored"] = 1603;
    scenario().installResults["Fails"] = 5;
    EXPECT_FALSE(RunSequence());
    EXPECT_TRUE(options.IsAborted());
    EXPECT_EQ((Lines{"install One", "install Ignored", "install Fails"}), scenario().calls);
    EXPECT_EQ((Lines{"Installation started: One\r\n", "Installation succeeded: One\r\n",
                     "Installation started: Ignored\r\n", "[Error: 1603]",
                     "Installation failed: Ignored\r\n", "[Info] Failure is ignored\r\n",
                     "Installation started: Fails\r\n", "[Error: 5]", "Installation failed: Fails\r\n",
                     "Installation aborted\r\n"}),
              Logged());
    EXPECT_EQ(3, window.Position()) << "one step for each package reached";
}

// A package barred by a platform rule goes the way of a failed one: it aborts the walk unless its
// failure is ignored. The 64-bit rule comes first, and when it applies the Tablet PC rule adds no
// second line.
TEST_F(SequenceTest, PlatformRulesSkipLikeAFailure)
{
    struct Case {
        const char* what;
        bool is64;
        bool tablet;
        bool ignore;
        bool result;
        Lines lines;
    } cases[] = {
        {"win32-only on 64-bit aborts", true, false, false, false,
         {"Installation skipped: Old can't be installed on Windows 64 bits\r\n",
          "Installation aborted\r\n"}},
        {"win32-only on 64-bit, failure ignored", true, false, true, true,
         {"Installation skipped: Old can't be installed on Windows 64 bits\r\n",
          "[Info] Failure is ignored\r\n", "Installation started: Next\r\n",
          "Installation succeeded: Next\r\n"}},
        {"not on a Tablet PC aborts", false, true, false, false,
         {"Installation skipped: Old can't be installed on Tablet PC\r\n",
          "Installation aborted\r\n"}},
        {"both rules: only the 64-bit line", true, true, true, true,
         {"Installation skipped: Old can't be installed on Windows 64 bits\r\n",
          "[Info] Failure is ignored\r\n", "Installation started: Next\r\n",
          "Installation succeeded: Next\r\n"}},
        {"32-bit Windows, no Tablet PC: runs", false, false, false, true,
         {"Installation started: Old\r\n", "Installation succeeded: Old\r\n",
          "Installation started: Next\r\n", "Installation succeeded: Next\r\n"}},
    };
    for (const Case& c : cases) {
        // Each case needs its own log, options, list and window, because an abort or a line left
        // by one case would spoil the next.
        CapturedLog caseLog;
        CurrentScenario() = Scenario();
        scenario().windows64Bit = c.is64;
        scenario().tabletPc = c.tablet;
        SetupOptions caseOptions(SetupTextsModule());
        PackageList caseList;
        Package* old = NewPackage(L"Old");
        // Old carries both rules in every case; what differs is the machine the scenario describes
        // and whether the failure is ignored.
        old->win32Only = true;
        old->allowedOnTabletPc = false;
        old->ignoreFailure = c.ignore;
        caseList.Adopt(old);
        caseList.Adopt(NewPackage(L"Next"));
        RecordingWindow caseWindow;
        EXPECT_EQ(c.result, RunInstallSequence(caseOptions, caseList, caseWindow, RecordingActions()))
            << c.what;
        EXPECT_EQ(!c.result, caseOptions.IsAborted()) << c.what;
        Lines lines;
        for (const std::wstring& m : caseLog.Messages()) {
            lines.push_back(Narrow(m));
        }
        EXPECT_EQ(c.lines, lines) << c.what;
        // A skip leaves no mark even when it is ignored and the walk succeeds, so a later rollback
        // has nothing to undo for Old.
        EXPECT_EQ(!c.is64 && !c.tablet, old->installedByThisRun) << c.what << ": skipped, never run";
    }
}

// The probes write a log line so that the test can see when they are asked, in order with the
// walk's own lines.
bool NotNeeded(const Package&)
{
    GetSetupLog().LogLine(L"probe asked\r\n");
    return false;
}
bool Needed(const Package&)
{
    GetSetupLog().LogLine(L"probe asked\r\n");
    return true;
}

// The four packages cover a hidden window, a probe that says no, a package already installed, and
// one already installed that is to be installed again.
TEST_F(SequenceTest, PackagesNotNeededOrInstalledAreSkippedWithoutTouchingTheWindow)
{
    Add(L"Hidden")->hideWrapper = true;
    Add(L"NotNeeded")->probe = NotNeeded;
    Package* installed = Add(L"Installed");
    installed->alreadyInstalled = true;
    // The probe says the package is needed, yet it is skipped as already installed. The expected
    // log shows that the probe is asked all the same.
    installed->probe = Needed;
    Package* reinstalled = Add(L"Reinstalled");
    reinstalled->alreadyInstalled = true;
    reinstalled->reinstallIfExists = true;
    EXPECT_TRUE(RunSequence());
    EXPECT_EQ((Lines{"install Hidden", "install Reinstalled"}), scenario().calls);
    EXPECT_EQ((Lines{"Installation started: Hidden\r\n", "Installation succeeded: Hidden\r\n",
                     "probe asked\r\n", "Installation skipped: NotNeeded\r\n", "probe asked\r\n",
                     "Installation skipped: Installed\r\n", "Installation started: Reinstalled\r\n",
                     "Installation succeeded: Reinstalled\r\n"}),
              Logged());
    // The two skipped packages give a bare "step 1" each, so the window stays hidden from Hidden
    // until Reinstalled shows it. The four steps still fill the range of 4.
    EXPECT_EQ((Lines{"range 4", "hide", "text Installing Hidden ...", "step 1", "step 1", "step 1",
                     "show", "text Installing Reinstalled ...", "step 1"}),
              window.events);
}

// A cancel never interrupts a running package: P2 finishes and is logged as a success before the
// walk stops. During the last package there is no next one to stop at, so the walk succeeds.
TEST_F(SequenceTest, ACancelTakesEffectBeforeTheNextPackage)
{
    struct Case {
        const char* what;
        int cancelDuring;  // 0: before the first package
        bool result;
        Lines calls;
        Lines lines;
    } cases[] = {
        {"before the first", 0, false, {}, {"User cancelled installation\r\n"}},
        {"during the second", 2, false, {"install P1", "install P2"},
         {"Installation started: P1\r\n", "Installation succeeded: P1\r\n",
          "Installation started: P2\r\n", "Installation succeeded: P2\r\n",
          "User cancelled installation\r\n"}},
        {"during the last", 3, true, {"install P1", "install P2", "install P3"},
         {"Installation started: P1\r\n", "Installation succeeded: P1\r\n",
          "Installation started: P2\r\n", "Installation succeeded: P2\r\n",
          "Installation started: P3\r\n", "Installation succeeded: P3\r\n"}},
    };
    for (const Case& c : cases) {
        CapturedLog caseLog;
        CurrentScenario() = Scenario();
        SetupOptions caseOptions(SetupTextsModule());
        PackageList caseList;
        for (const wchar_t* name : {L"P1", L"P2", L"P3"}) {
            caseList.Adopt(NewPackage(name));
        }
        RecordingWindow caseWindow;
        caseWindow.cancelled = c.cancelDuring == 0;
        // The hook refers to locals of this turn, so it must not outlive them in use; the
        // scenario's reset at the top of the next turn drops it before another install runs.
        scenario().duringInstall = [&](const std::string& name) {
            // For cancelDuring 0 the name is "P0", which no package has, so only the flag set
            // before the walk counts.
            if (name == "P" + std::to_string(c.cancelDuring)) {
                caseWindow.cancelled = true;
            }
        };
        EXPECT_EQ(c.result, RunInstallSequence(caseOptions, caseList, caseWindow, RecordingActions()))
            << c.what;
        EXPECT_EQ(!c.result, caseOptions.IsAborted()) << c.what;
        EXPECT_EQ(c.calls, scenario().calls) << c.what;
        Lines lines;
        for (const std::wstring& m : caseLog.Messages()) {
            lines.push_back(Narrow(m));
        }
        EXPECT_EQ(c.lines, lines) << c.what;
        if (c.cancelDuring == 0) {
            EXPECT_EQ(0, caseWindow.Position()) << "the bar is not stepped for a cancel";
        }
    }
}

TEST_F(SequenceTest, RollbackUndoesMarkedPackagesNewestFirst)
{
    for (const wchar_t* name : {L"P1", L"P2", L"P3", L"P4", L"P5"}) {
        Add(name);
    }
    // No install runs here; the marks are set by hand on the first two of five packages.
    list.At(0)->installedByThisRun = true;
    list.At(1)->installedByThisRun = true;
    EXPECT_TRUE(RunUndo());
    EXPECT_EQ((Lines{"uninstall P2", "uninstall P1"}), scenario().calls);
    EXPECT_EQ((Lines{"Rollback started: P2\r\n", "Rollback succeeded: P2\r\n",
                     "Rollback started: P1\r\n", "Rollback succeeded: P1\r\n"}),
              Logged());
    // The walk starts at the end of the list: P5, P4 and P3 have no mark and only step the bar,
    // then P2 and P1 set their text before they step it.
    EXPECT_EQ((Lines{"range 5", "step 1", "step 1", "step 1", "text Rollback P2 ...", "step 1",
                     "text Rollback P1 ...", "step 1"}),
              window.events);
    EXPECT_TRUE(list.At(0)->installedByThisRun) << "the rollback clears no mark";
}

// Unlike an install, a rollback does not stop at a failure: P1 is still undone after P2 fails. The
// failure shows in the result, and the restart request from P3 is kept beside it.
TEST_F(SequenceTest, RollbackGoesOnAfterAFailedUndoAndKeepsARestartRequest)
{
    for (const wchar_t* name : {L"P1", L"P2", L"P3"}) {
        Add(name)->installedByThisRun = true;
    }
    scenario().uninstallResults["P3"] = 3010;
    scenario().uninstallResults["P2"] = 1603;
    EXPECT_FALSE(RunUndo());
    EXPECT_EQ((Lines{"uninstall P3", "uninstall P2", "uninstall P1"}), scenario().calls);
    // The error line follows "Rollback failed" here, while an install logs it ahead of
    // "Installation failed".
    EXPECT_EQ((Lines{"Rollback started: P3\r\n", "Rollback succeeded: P3\r\n",
                     "Rollback started: P2\r\n", "Rollback failed: P2\r\n", "[Error: 1603]",
                     "Rollback started: P1\r\n", "Rollback succeeded: P1\r\n"}),
              Logged());
    EXPECT_TRUE(options.IsRestartRequired());
}

// The same numbers are judged by each package's own list: 1 is a success for Success and a failure
// for Plain, which has no list.
TEST_F(SequenceTest, APackagesOwnCodesCountForItsInstallAndUndoAndForNoOtherPackage)
{
    Package* success = Add(L"Success");
    ParseExitCodeList(L"1", success->successCodes);
    Package* restart = Add(L"Restart");
    // The list also takes hexadecimal: 0x669 is 1641, the result the scenario gives for Restart
    // below.
    ParseExitCodeList(L"0x669", restart->restartCodes);
    Package* notStarted = Add(L"NotStarted");
    ParseExitCodeList(L"2", notStarted->successCodes);
    notStarted->ignoreFailure = true;
    Add(L"Plain");
    scenario().installResults = {{"Success", 1}, {"Restart", 1641}, {"NotStarted", 2}, {"Plain", 1}};
    // NotStarted gets code 2, which is on its own success list, but its program is reported as
    // never started. That outweighs the list, and only ignoreFailure lets the walk go on to Plain.
    scenario().notStarted = {"NotStarted"};
    scenario().uninstallResults = {{"Success", 1}, {"Restart", 1641}};
    EXPECT_FALSE(RunSequence());
    EXPECT_EQ((Lines{"Installation started: Success\r\n", "Installation succeeded: Success\r\n",
                     "Installation started: Restart\r\n", "Installation succeeded: Restart\r\n",
                     "[Info] Reboot is required\r\n", "Installation started: NotStarted\r\n",
                     "[Error: 2]", "Installation failed: NotStarted\r\n",
                     "[Info] Failure is ignored\r\n", "Installation started: Plain\r\n",
                     "[Error: 1]", "Installation failed: Plain\r\n", "Installation aborted\r\n"}),
              Logged());
    EXPECT_EQ(PackageOutcome::Installed, success->outcome);
    // The outcome does not replace the raw code: the package keeps the 1 it ended with.
    EXPECT_EQ(1u, success->installResult);
    EXPECT_FALSE(success->restartAsked);
    EXPECT_EQ(PackageOutcome::Installed, restart->outcome);
    EXPECT_TRUE(restart->restartAsked);
    EXPECT_TRUE(options.IsRestartRequired());
    EXPECT_EQ(PackageOutcome::FailureIgnored, notStarted->outcome)
        << "a listed code with which the program could not start is no success";
    EXPECT_EQ(PackageOutcome::Failed, list.At(3)->outcome);
    // The mark follows the same table.
    EXPECT_TRUE(success->installedByThisRun);
    EXPECT_TRUE(restart->installedByThisRun);
    EXPECT_FALSE(notStarted->installedByThisRun);
    EXPECT_FALSE(list.At(3)->installedByThisRun);

    CapturedLog undoLog;
    // The install already set the restart flag in the fixture's options. Fresh options are needed
    // to show that the undo itself asks for a restart.
    SetupOptions undoOptions(SetupTextsModule());
    scenario().calls.clear();
    // The same list is passed on, so the marks left by the install decide what is undone: Restart
    // and then Success, while the two that failed are left alone.
    EXPECT_TRUE(RunRollback(undoOptions, list, window, RecordingActions()));
    EXPECT_EQ((Lines{"uninstall Restart", "uninstall Success"}), scenario().calls);
    Lines undoLines;
    for (const std::wstring& m : undoLog.Messages()) {
        undoLines.push_back(Narrow(m));
    }
    EXPECT_EQ((Lines{"Rollback started: Restart\r\n", "Rollback succeeded: Restart\r\n",
                     "Rollback started: Success\r\n", "Rollback succeeded: Success\r\n"}),
              undoLines);
    EXPECT_TRUE(undoOptions.IsRestartRequired()) << "the undo's listed restart code asks for one";
    EXPECT_EQ(PackageOutcome::RolledBack, success->outcome);
    EXPECT_EQ(1u, success->undoResult);
}

// Both undos end with 1. Plain, last in the list, goes first and fails; the later success of
// Listed does not turn the overall result back to true.
TEST_F(SequenceTest, AnUndoCodeOfAnotherPackagesListFails)
{
    Package* listed = Add(L"Listed");
    ParseExitCodeList(L"1", listed->successCodes);
    listed->installedByThisRun = true;
    Add(L"Plain")->installedByThisRun = true;
    scenario().uninstallResults = {{"Listed", 1}, {"Plain", 1}};
    EXPECT_FALSE(RunUndo());
    EXPECT_EQ((Lines{"Rollback started: Plain\r\n", "Rollback failed: Plain\r\n", "[Error: 1]",
                     "Rollback started: Listed\r\n", "Rollback succeeded: Listed\r\n"}),
              Logged());
    EXPECT_EQ(PackageOutcome::RollbackFailed, list.At(1)->outcome);
    EXPECT_EQ(PackageOutcome::RolledBack, listed->outcome);
    EXPECT_FALSE(options.IsRestartRequired());
}

// Nothing was installed, so there are no marks, and whether a package has an undo makes no
// difference.
TEST_F(SequenceTest, RollbackWithoutMarksOnlyStepsTheBar)
{
    Add(L"P1");
    Add(L"P2", false);
    EXPECT_TRUE(RunUndo());
    EXPECT_EQ(Lines{}, scenario().calls);
    EXPECT_EQ(Lines{}, Logged());
    EXPECT_EQ((Lines{"range 2", "step 1", "step 1"}), window.events);
}

TEST_F(SequenceTest, AProgressTextTooLongForItsLineIsCut)
{
    const std::wstring longName(300, L'n');
    Add(longName.c_str());
    EXPECT_TRUE(RunSequence());
    // Asserted, not expected, because the next lines index into the events: range, show, text,
    // step.
    ASSERT_EQ(4u, window.events.size());
    const std::string text = window.events[2];
    // The progress line holds 255 characters. "Installing " takes 11 of them, which leaves 244 for
    // the name, and the closing " ..." is cut off.
    EXPECT_EQ(std::string("text Installing ") + std::string(255 - 11, 'n'), text);
    const Lines lines = Logged();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Installation started: " + std::string(255, 'n') + "\r\n", lines[0])
        << "the package name itself holds 255 characters";
}

// While a pinned file is hashed the status names the check (text 127), and shows the walk's own
// text again before the command starts: for an install (text 102), for a pin that differs
// (the command then never starts), and for an undo in the rollback (text 103). A package
// without a pin never shows it. The real runner, on the test package.
TEST_F(SequenceTest, APinCheckShowsInTheStatusUntilTheCommandStarts)
{
    TestFolder setup;
    // This buffer is shared state outside of the fixture; it is pointed at the test folder that
    // receives pkg.exe.
    CopyText(SetupFolderBuffer(), kSetupFolderCapacity, setup.Path().c_str());
    ASSERT_TRUE(CopyFileTo(BuildFile("testbin/TestPackage.exe"), setup.File(L"pkg.exe")));
    // The pin is worked out from the copied file at run time, so the test holds for whatever build
    // of the test package is there.
    const std::string bytes = ReadBytes(setup.File(L"pkg.exe"));
    Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    unsigned char digest[kSha256DigestBytes];
    hash.Finish(digest);
    wchar_t pin[kSha256TextCapacity];
    Sha256Text(digest, pin);

    Package* pinned = Add(L"Pinned");
    CopyText(pinned->installArguments, kCommandTextCapacity, L"/exit:0");
    CopyText(pinned->undoCommand, kCommandTextCapacity, L"pkg.exe");
    CopyText(pinned->undoArguments, kCommandTextCapacity, L"/exit:0");
    pinned->installPin.Read(pin);
    pinned->undoPin.Read(pin);
    Add(L"Plain", false);
    // 64 hexadecimal digits are the length of a SHA-256 text, so this is read as a pin, but the
    // file's digest does not match it.
    Add(L"Wrong", false)->installPin.Read(std::wstring(64, L'0').c_str());
    // The real install and undo functions stand in for the recording ones; the two remaining
    // questions are fixed to answer false.
    const PackageActions actions = {InstallPackage, UninstallPackage, [] { return false; },
                                    [] { return false; }};

    // False because Wrong fails its pin check and does not ignore failures. Pinned and Plain are
    // installed by then, which gives the rollback below something to undo.
    EXPECT_FALSE(RunInstallSequence(options, list, window, actions));
    EXPECT_EQ(PinVerdict::Matches, pinned->installPin.verdict);
    EXPECT_EQ(PackageOutcome::Installed, pinned->outcome);
    EXPECT_EQ(PackageOutcome::Failed, list.At(2)->outcome) << "its pin differs";
    EXPECT_TRUE(RunRollback(options, list, window, actions));
    EXPECT_EQ(PinVerdict::Matches, pinned->undoPin.verdict);
    EXPECT_EQ(PackageOutcome::RolledBack, pinned->outcome);
    // A check adds two events after the step: the checking text, then the walk's own text again.
    // In the rollback Wrong, which failed, and Plain, which has no undo, only step the bar, so one
    // check is shown there.
    EXPECT_EQ((Lines{"range 3", "show", "text Installing Pinned ...", "step 1",
                     "text Checking Pinned ...", "text Installing Pinned ...",
                     "show", "text Installing Plain ...", "step 1",
                     "show", "text Installing Wrong ...", "step 1",
                     "text Checking Wrong ...", "text Installing Wrong ...",
                     "range 3", "step 1", "step 1",
                     "text Rollback Pinned ...", "step 1",
                     "text Checking Pinned ...", "text Rollback Pinned ..."}),
              window.events);
}

// Outside of a walk (the checker's plan checks pins too) a check shows nothing, and a walk
// that has ended leaves nothing behind that a later check could show.
TEST_F(SequenceTest, APinCheckOutsideOfAWalkShowsNothing)
{
    // An empty walk runs first, so that the calls below come after a walk has begun and ended. Its
    // "range 0" has to remain the only event.
    EXPECT_TRUE(RunSequence());
    ShowPinCheck(true);
    ShowPinCheck(false);
    HandOnMessagesDuringPinCheck();
    EXPECT_EQ(Lines{"range 0"}, window.events);
}

}  // namespace
