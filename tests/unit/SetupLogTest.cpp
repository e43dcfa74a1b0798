/*
 * Follows the log from its opening to its final place. Lines go to a temporary file while the log
 * is open; closing adds the footer and then replaces the final file or, in deploy mode, appends to
 * it. If the final file cannot be written in deploy mode, the log is kept in the temporary folder
 * and closing reports failure. The fixture keeps temporary files and the final log in separate
 * folders, so that a test can count the former and compare the latter line by line without the
 * time prefixes.
 */
#include "config/SetupOptions.h"
#include "base/Holders.h"
#include "log/SetupLog.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

namespace {

// UseFinal has to come before OpenLog, the only call of the log that is given the options.
class SetupLogTest : public ::testing::Test {
protected:
    SetupLogTest() : options(nullptr) { temp.UseAsTemporaryFolder(); }

    std::wstring Final() const { return folder.File(L"final.log"); }
    void UseFinal(int deploy)
    {
        options.SetDeployFlag(deploy);
        options.SetLogPath(Final().c_str());
    }
    std::vector<std::wstring> FinalMessages() const
    {
        std::vector<std::wstring> messages;
        for (const std::wstring& line : SplitLines(ReadUtf16(Final()))) {
            // The empty line between appended runs carries no time prefix, so it is taken as it
            // is.
            messages.push_back(line == L"\r\n" ? line : WithoutTimePrefix(line));
        }
        return messages;
    }
    static std::wstring Header()
    {
        wchar_t computer[260] = L"";
        wchar_t user[260] = L"";
        DWORD size = 260;
        GetComputerNameW(computer, &size);
        // GetComputerNameW overwrites the size with the length of the name, so it must be set
        // again or a longer user name would not fit.
        size = 260;
        GetUserNameW(user, &size);
        return L"=== Installation started on " + std::wstring(computer) + L" by " + user + L" ===\r\n";
    }

    TestFolder temp;
    TestFolder folder;
    SetupOptions options;
};

TEST(TimePrefix, MonthDayYearWithoutLeadingZerosAndATwoDigitTime)
{
    // Month and day have no leading zeros, while hour, minute and second have two digits: the
    // first case gives 3/7 but 09:05:03.
    struct Case {
        WORD year, month, day, hour, minute, second;
        const char* expected;
    } cases[] = {
        {2000, 3, 7, 9, 5, 3, "[3/7/2000 09:05:03] "},
        {1999, 12, 31, 23, 59, 59, "[12/31/1999 23:59:59] "},
        {2026, 1, 1, 0, 0, 0, "[1/1/2026 00:00:00] "},
    };
    for (const Case& c : cases) {
        SYSTEMTIME time = {};
        time.wYear = c.year;
        time.wMonth = c.month;
        time.wDay = c.day;
        time.wHour = c.hour;
        time.wMinute = c.minute;
        time.wSecond = c.second;
        // The milliseconds must be dropped and not rounded, or 23:59:59 would move on to the next
        // day.
        time.wMilliseconds = 999;
        wchar_t prefix[kTimePrefixCapacity];
        FormatTimePrefix(time, prefix, kTimePrefixCapacity);
        EXPECT_EQ(std::string(c.expected), Narrow(prefix));
    }
}

TEST_F(SetupLogTest, AShortLogIsUtf16WithoutMarkWithHeaderAndFooter)
{
    UseFinal(0);
    SetupLog log;
    ASSERT_TRUE(log.OpenLog(options));
    log.LogLine(L"Installation started: %s\r\n", L"Main");
    log.LogError(ERROR_ACCESS_DENIED);
    ASSERT_TRUE(log.CloseLog());

    const std::string bytes = ReadBytes(Final());
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ('[', bytes[0]) << "no byte-order mark: the file begins with the first line";
    EXPECT_EQ('\0', bytes[1]);
    EXPECT_EQ(0u, bytes.size() % 2);
    // The last character is the line feed, stored as 0A 00, so the byte before the last is not
    // zero. A terminating zero in the file would make it so.
    EXPECT_NE('\0', bytes[bytes.size() - 2]) << "no terminating zero";

    const std::vector<std::wstring> messages = FinalMessages();
    ASSERT_EQ(4u, messages.size());
    EXPECT_EQ(Narrow(Header()), Narrow(messages[0]));
    EXPECT_EQ("Installation started: Main\r\n", Narrow(messages[1]));
    // The wording after the code depends on the system and its language, so only the beginning is
    // compared, and the length shows that some text follows.
    EXPECT_EQ(0u, messages[2].find(L"[Error: 5] ")) << Narrow(messages[2]);
    EXPECT_GT(messages[2].size(), std::wstring(L"[Error: 5] \r\n").size()) << "the system's text";
    EXPECT_EQ("=== Installation ended ===\r\n", Narrow(messages[3]));
    EXPECT_FALSE(FileExists(log.TemporaryPath())) << "the temporary log was moved";
}

TEST_F(SetupLogTest, NothingIsWrittenOrCreatedWhileClosed)
{
    UseFinal(0);
    SetupLog log;
    // None of these calls may create a file, so the temporary folder and the final path are both
    // checked before the first real open.
    log.LogLine(L"before open\r\n");
    log.LogError(ERROR_ACCESS_DENIED);
    log.LogLineEnd();
    EXPECT_FALSE(log.CloseLog());
    EXPECT_TRUE(ListFiles(temp.Path()).empty());
    EXPECT_FALSE(FileExists(Final()));

    ASSERT_TRUE(log.OpenLog(options));
    EXPECT_TRUE(log.OpenLog(options)) << "a second open changes nothing";
    EXPECT_EQ(1u, ListFiles(temp.Path()).size()) << "one temporary file";
    ASSERT_TRUE(log.CloseLog());
    // Taken after the first close, so that the comparison below shows that neither a second close
    // nor a late line changes the final file.
    const std::string closed = ReadBytes(Final());
    EXPECT_FALSE(log.CloseLog()) << "a second close does nothing";
    log.LogLine(L"after close\r\n");
    EXPECT_EQ(closed, ReadBytes(Final()));

    const std::vector<std::wstring> messages = FinalMessages();
    ASSERT_EQ(2u, messages.size()) << "one header, one footer";
    EXPECT_EQ(Narrow(Header()), Narrow(messages[0]));
}

TEST_F(SetupLogTest, LongMessagesAreWrittenWhole)
{
    UseFinal(0);
    SetupLog log;
    ASSERT_TRUE(log.OpenLog(options));
    // The lengths lie just below 1024, at 1024 and far above it, where formatting through a buffer
    // of fixed size would cut the text.
    const std::wstring lengths[] = {std::wstring(1023, L'a'), std::wstring(1024, L'b'),
                                    std::wstring(5000, L'c')};
    for (const std::wstring& text : lengths) {
        log.LogLine(L"%s\r\n", text.c_str());
    }
    ASSERT_TRUE(log.CloseLog());
    const std::vector<std::wstring> messages = FinalMessages();
    // The header, three messages and the footer; message i is therefore found at i + 1.
    ASSERT_EQ(5u, messages.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lengths[i] + L"\r\n", messages[i + 1]) << "message of " << lengths[i].size();
    }
}

TEST_F(SetupLogTest, ACodeWithoutSystemTextGivesAWholeLine)
{
    UseFinal(0);
    SetupLog log;
    ASSERT_TRUE(log.OpenLog(options));
    log.LogError(3010);
    // The code is logged as a signed number: 0xE0001234 is 3758101044, and less 4294967296 that is
    // -536866252.
    log.LogError(0xE0001234u);
    log.LogLine(L"next\r\n");
    ASSERT_TRUE(log.CloseLog());
    const std::vector<std::wstring> messages = FinalMessages();
    ASSERT_EQ(5u, messages.size());
    // Wine has no text for 3010; Windows has one. Either way the line starts so and ends.
    EXPECT_EQ(0u, messages[1].find(L"[Error: 3010] ")) << Narrow(messages[1]);
    EXPECT_EQ(L"\r\n", messages[1].substr(messages[1].size() - 2));
    EXPECT_EQ("[Error: -536866252] (no system text for this code)\r\n", Narrow(messages[2]));
    EXPECT_EQ("next\r\n", Narrow(messages[3]));
}

TEST_F(SetupLogTest, NormalModeReplacesAnExistingFinalFile)
{
    WriteBytes(Final(), "old content that must go");
    UseFinal(0);
    SetupLog log;
    ASSERT_TRUE(log.OpenLog(options));
    ASSERT_TRUE(log.CloseLog());
    const std::vector<std::wstring> messages = FinalMessages();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(Narrow(Header()), Narrow(messages[0]));
}

TEST_F(SetupLogTest, DeployModeCreatesThenAppendsWithAnEmptyLine)
{
    UseFinal(1);
    for (int run = 1; run <= 3; ++run) {
        // A new log object for each run, so that the runs share nothing but the options and the
        // final file.
        SetupLog log;
        ASSERT_TRUE(log.OpenLog(options));
        log.LogLine(L"run %d\r\n", run);
        ASSERT_TRUE(log.CloseLog());
    }
    std::vector<std::wstring> expected;
    for (int run = 1; run <= 3; ++run) {
        expected.push_back(Header());
        expected.push_back(L"run " + std::to_wstring(run) + L"\r\n");
        expected.push_back(L"=== Installation ended ===\r\n");
        // The empty line follows the footer of the run that appended it and does not stand before
        // its header. Three runs thus give 3 + 4 + 4 = 11 lines, the last of them empty.
        if (run > 1) {
            expected.push_back(L"\r\n");  // the file existed before this run's close
        }
    }
    const std::vector<std::wstring> messages = FinalMessages();
    ASSERT_EQ(expected.size(), messages.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Narrow(expected[i]), Narrow(messages[i])) << "line " << i;
    }
}

TEST_F(SetupLogTest, DeployModeKeepsTheLogBesideTheTemporaryFilesWhenTheFinalFileStaysLocked)
{
    WriteBytes(Final(), "");
    // Another process holds the shared file with read sharing only: the log's open for
    // writing fails on every attempt.
    std::wstring command = L"\"" + BuildFile("testbin/TestPackage.exe") + L"\" /hold:" + Final() +
                           L" /delay:30000 /record:" + folder.File(L"holder.txt");
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started = {};
    // CreateProcessW may write into the command line it is given, so it gets the string's own
    // buffer and not a constant text.
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &started));
    // Ended on every path out of the test, an early failed assertion included.
    struct Holder {
        HandleHolder process;
        HandleHolder thread;
        // Termination is only requested by the first call, so the wait is needed for the file to
        // be released before the fixture is torn down. The handles are still open here, as the
        // members are destroyed after this body.
        ~Holder()
        {
            TerminateProcess(process.Get(), 0);
            WaitForSingleObject(process.Get(), 10000);
        }
    } holder{HandleHolder(started.hProcess), HandleHolder(started.hThread)};
    // The holder writes its record after it opened the file.
    for (int i = 0; i < 200 && !FileExists(folder.File(L"holder.txt")); ++i) {
        Sleep(50);
    }
    ASSERT_TRUE(FileExists(folder.File(L"holder.txt")));
    UseFinal(1);
    SetupLog log;
    ASSERT_TRUE(log.OpenLog(options));
    log.LogLine(L"kept\r\n");
    const DWORD closing = GetTickCount();
    EXPECT_FALSE(log.CloseLog());
    // The subtraction is unsigned and stays right even if the tick count wraps to zero between the
    // two readings.
    const DWORD waited = GetTickCount() - closing;

    EXPECT_GE(waited, 9000u) << "ten attempts with a pause after each";
    EXPECT_EQ(0u, ReadBytes(Final()).size()) << "the locked file is untouched";
    // The kept log takes the final file's name within the temporary folder, not the name it had
    // while open.
    const std::wstring fallback = temp.File(L"final.log");
    ASSERT_TRUE(FileExists(fallback));
    const std::vector<std::wstring> lines = SplitLines(ReadUtf16(fallback));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("kept\r\n", Narrow(WithoutTimePrefix(lines[1])));
    EXPECT_EQ("=== Installation ended ===\r\n", Narrow(WithoutTimePrefix(lines[2])));
}

}  // namespace

namespace {

// A deploy-mode run whose SETUP_LOG was refused has no shared file to wait for: its log stays
// in the temporary folder as it was written, and closing does not retry.
TEST_F(SetupLogTest, DeployModeWithoutAFinalPathKeepsTheLogWhereItIsAtOnce)
{
    // Only the flag is set and UseFinal is not called, so the final path stays empty.
    options.SetDeployFlag(1);
    SetupLog log;
    ASSERT_TRUE(log.OpenLog(options));
    log.LogLine(L"kept\r\n");
    const std::wstring temporary = log.TemporaryPath();
    const DWORD closing = GetTickCount();
    EXPECT_FALSE(log.CloseLog());
    // Well below the nine seconds that the test with the locked file requires, so a slow machine
    // does not look like a retry.
    EXPECT_LT(GetTickCount() - closing, 5000u) << "no ten attempts on an empty path";
    const std::vector<std::wstring> lines = SplitLines(ReadUtf16(temporary));
    // The header, the message and the footer: the log is completed although closing returns false.
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("kept\r\n", Narrow(WithoutTimePrefix(lines[1])));
    EXPECT_EQ(1u, ListFiles(temp.Path()).size()) << "no other file";
}

}  // namespace
