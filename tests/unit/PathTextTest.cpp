// The program's path functions against the platform's own (shlwapi, linked by this test only):
// both run on the same inputs, and the result buffers, whole, and the return values must be
// the same. The inputs are a table of the odd cases and every combination of a list of path
// pieces, so that no case is picked to pass.
#include "base/PathText.h"

#include "TestFiles.h"

#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Inputs longer than MAX_PATH - 1 need room beyond MAX_PATH; what either side writes there
// is compared too.
constexpr size_t kBufferLength = 2 * MAX_PATH;
// Fills the buffer before the text goes in, so that a write beyond the terminator shows up as a
// changed unit.
constexpr wchar_t kUntouched = 0xCDCD;

// One side's working copy of a path. Both sides start from identical contents, so a difference
// after the calls comes from the calls.
struct Buffer {
    wchar_t text[kBufferLength];

    // The text and its terminator must fit into the 520 units, as nothing checks the length here.
    // The longest paths the tests put in have 300 characters.
    explicit Buffer(const std::wstring& initial)
    {
        for (wchar_t& c : text) {
            c = kUntouched;
        }
        std::memcpy(text, initial.c_str(), (initial.size() + 1) * sizeof(wchar_t));
    }
    bool operator==(const Buffer& other) const
    {
        // Compares the whole array, not just the text up to its terminator, so leftovers behind a
        // shortened path have to match too.
        return std::memcmp(text, other.text, sizeof text) == 0;
    }
};

std::string Shown(const wchar_t* text)
{
    std::string shown = "\"";
    for (; *text != L'\0'; ++text) {
        if (*text >= 0x20 && *text < 0x7F) {
            shown += static_cast<char>(*text);
        } else {
            // The longest escape takes 7 bytes with its terminator: a backslash, the u, four
            // digits and the zero.
            char escape[16];
            wsprintfA(escape, "\\u%04x", static_cast<unsigned>(*text));
            shown += escape;
        }
    }
    return shown + "\"";
}

// Shortens inputs of more than 40 characters to their first 12 and the length: a path of 300
// characters reads "C:\aaaaaaaaa"...(300 characters). Result buffers go to the pointer overload
// instead and are shown whole.
std::string Shown(const std::wstring& text)
{
    return text.size() > 40 ? Shown(text.substr(0, 12).c_str()) + "...(" +
                                  std::to_string(text.size()) + " characters)"
                            : Shown(text.c_str());
}

// The platform's join reads past the end of its text in one case (a ".." that steps back to
// the very start, at the end of the text: "\" + ".."); what it finds there is whatever its
// stack held. The stack below the caller is cleared before each call, so that it finds the
// end there too and the comparison stays exact.
__attribute__((noinline)) void ClearStackBelow()
{
    // Takes 32 KB of stack in a frame of its own, which noinline ensures, and leaves zeros there
    // for the next call to find. Without volatile the compiler could drop the stores, since
    // nothing uses the values.
    volatile wchar_t area[16384];
    for (int i = 0; i < 16384; ++i) {
        area[i] = L'\0';
    }
    static_cast<void>(area[0]);
}

// Writes two alternating characters instead of zeros. With a letter in one half of the places and
// zero in the other, a stray read finds the letter and then an end.
__attribute__((noinline)) void FillStackBelow(wchar_t even, wchar_t odd)
{
    volatile wchar_t area[16384];
    for (int i = 0; i < 16384; ++i) {
        area[i] = (i % 2 == 0) ? even : odd;
    }
    static_cast<void>(area[0]);
}

// Collects the differences of a run, shows the first few and counts them all.
class Differences {
public:
    // Keeps the pointer and not a copy, so what must outlive the object; the tests pass literals.
    explicit Differences(const char* what) : what_(what) {}
    // Reports when the object leaves the test's scope, as a single failure for the whole run
    // instead of one for each of thousands of cases.
    ~Differences()
    {
        EXPECT_EQ(0, count_) << count_ << " of " << cases_ << " cases differ in " << what_
                             << "; the first:\n"
                             << shown_;
    }
    // Counted apart from the differences, because one case can add several: CompareOnePath makes
    // eight comparisons for each path.
    void Case() { ++cases_; }
    void Add(const std::string& line)
    {
        // The count goes up for each difference, but only the first 12 lines are kept.
        if (count_++ < 12) {
            shown_ += "  " + line + "\n";
        }
    }
    int Cases() const { return cases_; }

private:
    const char* what_;
    int cases_ = 0;
    int count_ = 0;
    std::string shown_;
};

// Joins the same two texts on both sides, and counts it as a difference if either the return value
// or the buffer is not the same.
void CompareJoin(Differences& differences, const std::wstring& path, const std::wstring& more)
{
    Buffer platform(path);
    Buffer ours(path);
    // Has to stay directly before the platform's call, after the buffers are built; another call
    // in between would leave its own values on the cleared stack.
    ClearStackBelow();
    const bool platformResult = PathAppendW(platform.text, more.c_str()) != FALSE;
    const bool ourResult = JoinPath(ours.text, more.c_str());
    differences.Case();
    if (platformResult != ourResult || !(platform == ours)) {
        differences.Add(Shown(path) + " + " + Shown(more) + ": platform " +
                        std::to_string(platformResult) + " " + Shown(platform.text) + ", ours " +
                        std::to_string(ourResult) + " " + Shown(ours.text));
    }
}

// Runs the functions that work on a single path. Those that change the text in place get fresh
// buffers in each block, so no function sees the result of another.
void CompareOnePath(Differences& differences, const std::wstring& path)
{
    differences.Case();
    {
        Buffer platform(path);
        Buffer ours(path);
        const bool platformResult = PathRemoveFileSpecW(platform.text) != FALSE;
        const bool ourResult = RemoveLastPathPart(ours.text);
        if (platformResult != ourResult || !(platform == ours)) {
            differences.Add("remove the last part of " + Shown(path) + ": platform " +
                            std::to_string(platformResult) + " " + Shown(platform.text) +
                            ", ours " + std::to_string(ourResult) + " " + Shown(ours.text));
        }
    }
    {
        Buffer platform(path);
        Buffer ours(path);
        // This platform function returns nothing, so the buffers are all there is to compare.
        PathStripPathW(platform.text);
        KeepLastPathPart(ours.text);
        if (!(platform == ours)) {
            differences.Add("keep the last part of " + Shown(path) + ": platform " +
                            Shown(platform.text) + ", ours " + Shown(ours.text));
        }
    }
    {
        const wchar_t* text = path.c_str();
        // Both functions return a pointer into the same text, compared as an offset. Without an
        // extension the platform points at the terminator: "a.b" gives 1 and "dir" gives 3.
        const long platformAt = static_cast<long>(PathFindExtensionW(text) - text);
        const long ourAt = static_cast<long>(FindPathExtension(text) - text);
        if (platformAt != ourAt) {
            differences.Add("extension of " + Shown(path) + ": platform at " +
                            std::to_string(platformAt) + ", ours at " + std::to_string(ourAt));
        }
    }
    // The usual extension, an empty one, a long one of 17 characters that reaches MAX_PATH sooner,
    // and one without a dot.
    for (const wchar_t* extension : {L".ini", L"", L".longer-extension", L"x"}) {
        Buffer platform(path);
        Buffer ours(path);
        const bool platformResult = PathRenameExtensionW(platform.text, extension) != FALSE;
        const bool ourResult = ReplacePathExtension(ours.text, extension);
        if (platformResult != ourResult || !(platform == ours)) {
            differences.Add("extension " + Shown(extension) + " for " + Shown(path) +
                            ": platform " + std::to_string(platformResult) + " " +
                            Shown(platform.text) + ", ours " + std::to_string(ourResult) + " " +
                            Shown(ours.text));
        }
    }
    {
        const bool platformResult = PathIsRelativeW(path.c_str()) != FALSE;
        const bool ourResult = IsRelativePath(path.c_str());
        if (platformResult != ourResult) {
            differences.Add("relative " + Shown(path) + ": platform " +
                            std::to_string(platformResult) + ", ours " +
                            std::to_string(ourResult));
        }
    }
}

// Pieces of paths as settings files and the system give them, and the odd ones.
const std::vector<std::wstring>& Pieces()
{
    // Built on the first call and shared from then on, so nested loops over the pieces walk the
    // same vector without copying it.
    static const std::vector<std::wstring> pieces = {
        L"",        L".",          L"..",         L"...",      L"x",        L"dir",
        L"a.b",     L"\\",         L"\\\\",       L"\\x",      L"x\\",      L"C:",
        L"C:\\",    L"C:x",        L"D:\\y",      L"\\\\srv",  L"\\\\srv\\share",
        L"\\\\?\\C:\\x",           L"\\\\.\\x",   L"x/y",      L"/",        L" x",
        L"x ",      L"x.",         L".x",         L"..\\x",    L".\\x",     L"x\\..",
        L"x\\.",    L"a\\\\b",     L"\\..\\x",    L"...\\x",   L"..x",      L"x:",
    };
    return pieces;
}

std::wstring Repeated(wchar_t c, size_t count)
{
    return std::wstring(count, c);
}

// Paths around MAX_PATH: the longest that fit, the first that do not, and longer.
std::vector<std::wstring> LongPaths()
{
    std::vector<std::wstring> paths;
    // With MAX_PATH at 260 these are the lengths 255, 257 to 261, and 300. A path of 259
    // characters is the longest that fits with its terminator.
    for (size_t length : {MAX_PATH - 5, MAX_PATH - 3, MAX_PATH - 2, MAX_PATH - 1, MAX_PATH,
                          MAX_PATH + 1, MAX_PATH + 40}) {
        // The drive takes 3 characters, so the body has exactly the wanted length. The three
        // variants below keep that length: one ends in a backslash, one in an extension, and one
        // has a step back in the middle. For 260 the last is 130 + 4 + 126.
        const std::wstring body = L"C:\\" + Repeated(L'a', length - 3);
        paths.push_back(body);
        paths.push_back(body.substr(0, length - 1) + L"\\");
        paths.push_back(body.substr(0, length - 4) + L".txt");
        paths.push_back(body.substr(0, length / 2) + L"\\..\\" + body.substr(length / 2 + 4));
    }
    return paths;
}

TEST(PathTextJoin, TheOddCasesAsThePlatformJoinsThem)
{
    // Each with what the platform gives, as measured: the replacement follows it.
    struct Case {
        const wchar_t* path;
        const wchar_t* more;
        bool joined;
        // Expected of both sides. Some results look odd but are what the platform gives: in
        // "C:\a\b\c" + "..x" the two dots step back and the x follows without a backslash, which
        // makes "C:\a\bx".
        const wchar_t* result;
    } cases[] = {
        {L"C:\\dir", L"x", true, L"C:\\dir\\x"},
        {L"C:\\dir\\", L"x", true, L"C:\\dir\\x"},
        {L"C:\\dir", L"\\x", true, L"C:\\dir\\x"},
        {L"C:\\dir", L".", true, L"C:\\dir\\."},
        {L"C:\\dir", L"..", true, L"C:\\"},
        {L"C:\\dir", L"...", true, L"C:."},
        {L"C:\\a\\b\\c", L"...", true, L"C:\\a\\b."},
        {L"C:\\a\\b\\c", L"..x", true, L"C:\\a\\bx"},
        {L"C:\\dir", L"..\\..\\..\\x", true, L"C:\\x"},
        {L"\\\\srv\\share", L"..\\..\\..\\x", true, L"\\\\srv\\x"},
        {L"C:\\dir", L".\\x", true, L"C:\\dir\\x"},
        {L"C:\\dir", L"x\\.", true, L"C:\\dir\\x\\."},
        {L"C:\\dir", L"x\\..", true, L"C:\\dir"},
        {L"C:\\dir", L"x\\\\y", true, L"C:\\dir\\x\\\\y"},
        {L"C:\\\\dir", L"..", true, L"C:\\"},
        {L"C:\\dir", L"x/y", true, L"C:\\dir\\x/y"},
        {L"C:\\dir", L" x ", true, L"C:\\dir\\ x "},
        {L"C:\\dir", L"", true, L"C:\\dir"},
        {L"C:\\dir", L"\\", true, L"C:\\dir"},
        {L"C:\\dir", L"D:", true, L"D:\\"},
        {L"C:\\dir", L"D:y", true, L"D:y"},
        {L"C:\\dir", L"C:\\y", true, L"C:\\y"},
        {L"C:\\dir", L"\\\\srv\\share", true, L"\\\\srv\\share"},
        {L"C:\\dir", L"\\\\?\\D:\\z", true, L"\\\\?\\D:\\z"},
        {L"C:\\", L"x", true, L"C:\\x"},
        {L"C:", L"x", true, L"C:\\x"},
        {L"C:", L"", true, L"C:\\"},
        {L"C:x", L"y", true, L"C:x\\y"},
        {L"\\", L"x", true, L"\\x"},
        {L"\\", L"...", true, L"\\"},
        {L"\\", L"..", true, L"\\"},
        {L"", L"x", true, L"x"},
        {L"", L"\\x", true, L"x"},
        {L"", L"", true, L"\\"},
        {L"", L"..", true, L".."},
        {L"a", L"..", true, L"\\"},
        {L"a", L"..x", true, L"\\"},
        {L"\\\\srv", L"..", true, L"\\\\srv"},
        {L"\\\\srv\\share", L"..", true, L"\\\\srv"},
        {L"\\\\?\\C:\\x", L"..", true, L"\\\\?\\C:"},
        {L"\\\\.\\x", L"y", true, L"\\\\x\\y"},
        {L" C:\\dir ", L"..", true, L" C:"},
    };
    for (const Case& c : cases) {
        // The platform is held to the written result as well, so a failure tells whether the
        // platform or the program's function departs from the table.
        Buffer platform(c.path);
        ClearStackBelow();
        EXPECT_EQ(c.joined, PathAppendW(platform.text, c.more) != FALSE) << Shown(c.path);
        // Compared as shown text, since EXPECT_EQ on two wide pointers would compare addresses.
        EXPECT_EQ(Shown(c.result), Shown(platform.text))
            << "the platform: " << Shown(c.path) << " + " << Shown(c.more);
        Buffer ours(c.path);
        EXPECT_EQ(c.joined, JoinPath(ours.text, c.more)) << Shown(c.path);
        EXPECT_EQ(Shown(c.result), Shown(ours.text))
            << "ours: " << Shown(c.path) << " + " << Shown(c.more);
        EXPECT_TRUE(platform == ours) << "the buffers beyond the text";
    }
}

TEST(PathTextJoin, EveryFolderAndMoreFromThePieces)
{
    Differences differences("joins");
    std::vector<std::wstring> folders = Pieces();
    for (const std::wstring& a : Pieces()) {
        for (const std::wstring& b : Pieces()) {
            // Gluing two pieces directly and with a backslash gives different kinds of path: "C:"
            // and "x" make "C:x" one way and "C:\x" the other.
            folders.push_back(a + b);
            folders.push_back(a + L"\\" + b);
        }
    }
    for (const std::wstring& folder : folders) {
        for (const std::wstring& more : Pieces()) {
            CompareJoin(differences, folder, more);
        }
    }
    // A colon before a step back at the very start of the text: nothing before the text may
    // count.
    for (const wchar_t* more : {L":\\..", L":\\..\\x", L":\\a\\..\\..", L"::\\..", L"x:\\.."}) {
        for (const wchar_t* folder : {L"", L"\\", L"a"}) {
            CompareJoin(differences, folder, more);
        }
    }
    // Guards against loops that ran over too little. The 34 pieces give 34 + 2 * 34 * 34 = 2346
    // folders, each joined with 34 pieces, and 15 more joins come from the colon cases: 79779 in
    // all.
    EXPECT_GT(differences.Cases(), 70000);
}

TEST(PathTextJoin, TheLimitOfMaxPath)
{
    Differences differences("joins near MAX_PATH");
    // The short ones move a path over the limit one character at a time, and those with dots
    // shorten it as well. The last two have a drive of their own and are 259 and 260 characters
    // long, the longest that fits and the first that does not.
    const std::vector<std::wstring> mores = {L"", L"b", L"bb", L"bbb", L"bbbb", L"\\b",
                                             L"..", L"..\\b", L"..\\..\\bbbbbbbbbbbbbbbbbbbbb",
                                             L"D:\\" + Repeated(L'b', MAX_PATH - 4),
                                             L"D:\\" + Repeated(L'b', MAX_PATH - 3)};
    for (const std::wstring& path : LongPaths()) {
        for (const std::wstring& more : mores) {
            CompareJoin(differences, path, more);
        }
    }
    for (size_t length = MAX_PATH - 12; length < MAX_PATH + 3; ++length) {
        for (const std::wstring& more : mores) {
            // The two folders have the same length, but only the first still needs a backslash. At
            // 258 characters, adding "b" makes 260 for the first and 259 for the second, so the
            // limit falls between them.
            CompareJoin(differences, L"C:\\" + Repeated(L'a', length - 3), more);
            CompareJoin(differences, L"C:\\" + Repeated(L'a', length - 4) + L"\\", more);
        }
        // Here the added part alone brings the length, behind a short folder and behind none.
        CompareJoin(differences, L"C:\\dir", Repeated(L'b', length));
        CompareJoin(differences, L"", Repeated(L'b', length));
    }
}

TEST(PathTextJoin, ARefusedJoinLeavesThePathEmptyOnBothSides)
{
    // The path has 253 characters; a backslash and six more make 260, one too many. The second
    // text is refused too, although its steps back would leave a short path.
    const std::wstring path = L"C:\\" + Repeated(L'a', 250);
    for (const wchar_t* more : {L"bbbbbb", L"..\\..\\bbbbbbbbbb"}) {
        Buffer platform(path);
        Buffer ours(path);
        EXPECT_FALSE(PathAppendW(platform.text, more));
        EXPECT_FALSE(JoinPath(ours.text, more));
        EXPECT_EQ(L'\0', platform.text[0]);
        EXPECT_TRUE(platform == ours);
    }
}

// The one case where the platform's join reads past the end of its text: the stack, filled
// with something else, shows up in its result, and only the cleared stack makes it end there.
TEST(PathTextJoin, ThePlatformReadsPastTheEndOnlyWhereTheTestClearsTheStack)
{
    bool strayCharacterSeen = false;
    for (int pattern = 0; pattern < 2; ++pattern) {
        Buffer platform(L"\\");
        // Which places the platform's stray read falls on is not known, so the letter goes into
        // the even ones first and then into the odd ones.
        FillStackBelow(pattern == 0 ? L'Z' : L'\0', pattern == 0 ? L'\0' : L'Z');
        PathAppendW(platform.text, L"..");
        // Seeing the letter with one of the two patterns is enough. The step back leaves the
        // backslash, the Z comes from the stack, and the zero beside it ends the text.
        strayCharacterSeen = strayCharacterSeen || std::wstring(platform.text) == L"\\Z";
    }
    // If this fails, the platform no longer reads beyond its text, and the clearing before the
    // other joins has lost its reason.
    EXPECT_TRUE(strayCharacterSeen);
    Buffer platform(L"\\");
    ClearStackBelow();
    PathAppendW(platform.text, L"..");
    EXPECT_EQ(Shown(L"\\"), Shown(platform.text));
}

TEST(PathTextParts, EveryPieceAndPairOfPieces)
{
    Differences differences("path parts");
    for (const std::wstring& a : Pieces()) {
        CompareOnePath(differences, a);
        for (const std::wstring& b : Pieces()) {
            CompareOnePath(differences, a + b);
            CompareOnePath(differences, a + L"\\" + b);
        }
    }
    // Cases the pieces do not make on their own: several dots, dots in folder names, blanks after
    // a dot, and colons in unusual places, such as a stream name behind a file name.
    for (const wchar_t* path :
         {L"a.b.c", L".hidden", L"dir.x\\file", L"file.", L"x.tar.gz", L"a b.c d", L"a.b c",
          L"dir\\.x", L"C:\\dir.d\\file", L"C:\\dir.d\\", L"\\\\srv\\share.x", L" a.b ",
          L"a.b.", L"..\\x.y", L"C:\\a\\\\", L"\\\\\\", L"C:/dir/x.y", L"a/b.c",
          L"\\\\?\\C:\\", L"\\\\?\\C:\\x.msi", L"setup.INI", L"x.msi ", L"a::b", L"::", L":",
          L"C::\\x", L":x", L"x:y:z", L"C:x:y", L"setup.ini::$DATA", L"a:\\:b"}) {
        CompareOnePath(differences, path);
    }
    for (const std::wstring& path : LongPaths()) {
        CompareOnePath(differences, path);
    }
    for (size_t length = MAX_PATH - 12; length < MAX_PATH + 3; ++length) {
        CompareOnePath(differences, Repeated(L'a', length));
        // Has the same length as the path above but ends in an extension. Replacing ".b" with
        // ".ini" adds two characters, so 257 still fits as 259 while 258 grows to 260.
        CompareOnePath(differences, Repeated(L'a', length - 2) + L".b");
    }
}

TEST(PathTextExists, AsThePlatformAnswersAndWithTheErrorModeAsItWas)
{
    TestFolder dir;
    const std::wstring file = dir.File(L"present.txt");
    WriteBytes(file, "x");
    const std::wstring folder = dir.File(L"folder");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // No answers are written here, because some depend on the machine, such as whether there is a
    // drive Q. The platform's answer is taken as the right one.
    const std::wstring paths[] = {
        file, folder, folder + L"\\", dir.Path(), file + L"\\", dir.Path() + L"\\missing.txt",
        dir.Path() + L"\\missing\\x", L"C:\\", L"C:", L"C:\\windows", L"", L"\\\\srv\\share\\x",
        L"Q:\\x", L"C:\\windows\\.", L"C:\\windows\\..", file + L" ", L"?",
    };
    for (const std::wstring& path : paths) {
        // The error mode belongs to the process, so a function that changes it for its own check
        // must put it back. The modes are none, one without SEM_FAILCRITICALERRORS and one that
        // already has it.
        for (UINT mode : {0u, static_cast<UINT>(SEM_NOOPENFILEERRORBOX),
                          static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX)}) {
            SetErrorMode(mode);
            const bool platform = PathFileExistsW(path.c_str()) != FALSE;
            // SetErrorMode returns the mode that was in force, so this call reads what the
            // platform's function left behind and sets the same start for ours. The call after
            // ours does likewise and leaves 0 behind.
            const UINT afterPlatform = SetErrorMode(mode);
            const bool ours = PathExists(path.c_str());
            const UINT afterOurs = SetErrorMode(0);
            EXPECT_EQ(platform, ours) << Shown(path);
            EXPECT_EQ(afterPlatform, afterOurs) << Shown(path);
            EXPECT_EQ(mode, afterOurs) << Shown(path);
        }
    }
    // Fixed answers for a file known to be there and one known to be missing, so that agreement
    // with the platform is not the only evidence. A null path counts as not existing.
    EXPECT_TRUE(PathExists(file.c_str()));
    EXPECT_FALSE(PathExists((dir.Path() + L"\\missing.txt").c_str()));
    EXPECT_FALSE(PathExists(nullptr));
    EXPECT_FALSE(PathFileExistsW(nullptr));
}

}  // namespace
