/*
 * Checks how a settings file becomes a list of packages, by writing small files into a test folder
 * and loading them through the program's own code. The fixture opens the file in the settings
 * object that GetSetupIni returns, and LoadPackageList then reads from there, so the file must be
 * open before a load. Command-line overrides live in a second shared object and must be parsed
 * before the load that is to use them. Failed loads are judged by the empty list and by the fault
 * they leave. The last two tests go below the list, to the section reader, and compare its
 * shortcut with asking for each key.
 */
#include "config/CommandLine.h"
#include "config/Package.h"
#include "config/PackageCursor.h"
#include "config/PackageList.h"
#include "config/SectionEntries.h"
#include "config/SetupIni.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

namespace {

// Holds the folder for one test's settings file. The overrides belong to the object behind
// GetSetupCommandLine and outlive a test, so the destructor frees them; otherwise the arguments of
// one test would turn up in packages loaded by the next.
class CatalogueTest : public ::testing::Test {
protected:
    // Replaces the same setup.ini on each call, so a test can go through several files in a loop.
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only Open, not the
    // calling test.
    void Open(const std::wstring& text)
    {
        WriteSettingsFile(folder.File(L"setup.ini"), text);
        ASSERT_TRUE(GetSetupIni().OpenSettings(folder.File(L"setup.ini").c_str()));
    }
    // Gives a section with the two keys a package cannot load without: "First" yields
    // PRODUCT_NAME=First product and INSTALL_CMD=First.exe. The name and the product name differ
    // so that a test can tell which of the two it got back. Lines in body come last and must bring
    // their own line ends.
    static std::wstring Section(const std::wstring& name, const std::wstring& body = L"")
    {
        return L"[" + name + L"]\r\nPRODUCT_NAME=" + name + L" product\r\nINSTALL_CMD=" + name +
               L".exe\r\n" + body;
    }
    ~CatalogueTest() override { GetSetupCommandLine().FreeOverrides(); }
    TestFolder folder;
};

// Collects the product names in list order, not the section names, which shows that the sections
// were really read.
std::vector<std::string> Names(const PackageList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) {
        names.push_back(Narrow(list.At(i)->name));
    }
    return names;
}

TEST(PackageNames, SplitAtBlanksCommasAndSemicolons)
{
    // Runs of delimiters give no empty names, repeated names are kept, and a tab is part of a name
    // rather than a delimiter.
    struct Case {
        const wchar_t* value;
        std::vector<std::string> names;
    } cases[] = {
        {L"A, B;C", {"A", "B", "C"}},
        {L"  ,;A;;, ,B  ", {"A", "B"}},
        {L"A,A", {"A", "A"}},
        {L"A\tB", {"A\tB"}},
        {L" ,; ", {}},
        {L"Single", {"Single"}},
    };
    for (const Case& c : cases) {
        // The table points at string literals, which must not be written to, so the splitter gets
        // a copy that it may change.
        std::wstring value = c.value;
        std::vector<std::string> names;
        EXPECT_TRUE(SplitPackageNames(
            &value[0],
            [](void* context, const wchar_t* name) {
                // The lambda captures nothing; the vector reaches it through the context pointer,
                // which is the address of names given as the last argument.
                static_cast<std::vector<std::string>*>(context)->push_back(Narrow(name));
                return true;
            },
            &names));
        EXPECT_EQ(c.names, names) << Narrow(c.value);
    }
}

TEST_F(CatalogueTest, LoadsTheNamedSectionsInOrder)
{
    // The list mixes the three delimiters and names First twice. The repeated name must give a
    // package of its own, so four packages come from three sections.
    Open(L"[SETUP]\r\nSETUP_PRODUCT_NAMES=First, Second;Third,First\r\n" + Section(L"First") +
         Section(L"Second") + Section(L"Third"));
    PackageList list;
    ASSERT_TRUE(list.LoadPackageList());
    EXPECT_EQ((std::vector<std::string>{"First product", "Second product", "Third product",
                                        "First product"}),
              Names(list));

    // The reverse cursor starts behind the last package and returns null once it has passed the
    // first one.
    ReversePackageCursor reverse(list);
    std::vector<std::string> backwards;
    while (Package* p = reverse.Previous()) {
        backwards.push_back(Narrow(p->name));
    }
    EXPECT_EQ((std::vector<std::string>{"First product", "Third product", "Second product",
                                        "First product"}),
              backwards);
    // Asking again after the end must go on giving null; only Reset puts the cursor back behind
    // the last package.
    EXPECT_EQ(nullptr, reverse.Previous());
    reverse.Reset();
    EXPECT_EQ(std::string("First product"), Narrow(reverse.Previous()->name));

    list.DestroyPackageList();
    EXPECT_EQ(0, list.Count());
    // Destroying an already empty list must do no harm, and the cursors below must cope with the
    // same list.
    list.DestroyPackageList();
    ForwardPackageCursor forward(list);
    EXPECT_EQ(nullptr, forward.Next()) << "a forward cursor on an empty list";
    ReversePackageCursor empty(list);
    EXPECT_EQ(nullptr, empty.Previous()) << "a reverse cursor on an empty list";
}

TEST_F(CatalogueTest, ThirtyPackagesLoadAndThirtyOneFail)
{
    // One section serves all the names, so only the number of names differs between the two
    // rounds. Even 31 times "P " is just 62 characters, far below the limit on the length of the
    // value, which therefore cannot be what fails the load.
    std::wstring sections = Section(L"P");
    for (int count : {30, 31}) {
        std::wstring names;
        for (int i = 0; i < count; ++i) {
            names += L"P ";
        }
        Open(L"[SETUP]\r\nSETUP_PRODUCT_NAMES=" + names + L"\r\n" + sections);
        PackageList list;
        EXPECT_EQ(count == 30, list.LoadPackageList()) << count << " names";
        // A refused load keeps nothing: with 31 names the count is 0, not the 30 that would have
        // fitted.
        EXPECT_EQ(count == 30 ? 30 : 0, list.Count()) << count << " names";
        EXPECT_EQ(count == 30 ? CatalogueFaultKind::None : CatalogueFaultKind::TooManyPackages,
                  list.Fault().kind)
            << count << " names";
    }
}

TEST_F(CatalogueTest, AnyUnreadableSectionFailsTheWholeLoadAndNamesWhy)
{
    // A sound section stands beside the faulty one in most cases, so an empty list shows that a
    // package which could be read is dropped along with the rest.
    const std::wstring good = Section(L"Good");
    struct Case {
        const char* what;
        std::wstring text;
        CatalogueFaultKind kind;
        const char* section;
        // Null where the fault concerns a section as a whole and there is no single key to name.
        const char* key;
    } cases[] = {
        {"no SETUP_PRODUCT_NAMES", L"[SETUP]\r\nSETUP_PRODUCT_NAME=x\r\n" + good,
         CatalogueFaultKind::MissingKey, "SETUP", "SETUP_PRODUCT_NAMES"},
        {"a name without a section", L"[SETUP]\r\nSETUP_PRODUCT_NAMES=Good,Missing\r\n" + good,
         CatalogueFaultKind::MissingSection, "Missing", nullptr},
        {"a section without entries",
         L"[SETUP]\r\nSETUP_PRODUCT_NAMES=Good,Empty\r\n" + good + L"[Empty]\r\n",
         CatalogueFaultKind::MissingSection, "Empty", nullptr},
        {"a section without PRODUCT_NAME",
         L"[SETUP]\r\nSETUP_PRODUCT_NAMES=Good,Bad\r\n" + good + L"[Bad]\r\nINSTALL_CMD=bad.exe\r\n",
         CatalogueFaultKind::MissingKey, "Bad", "PRODUCT_NAME"},
        {"a section without INSTALL_CMD",
         L"[SETUP]\r\nSETUP_PRODUCT_NAMES=Bad,Good\r\n" + good + L"[Bad]\r\nPRODUCT_NAME=Bad\r\n",
         CatalogueFaultKind::MissingKey, "Bad", "INSTALL_CMD"},
    };
    for (const Case& c : cases) {
        Open(c.text);
        PackageList list;
        EXPECT_FALSE(list.LoadPackageList()) << c.what;
        EXPECT_EQ(0, list.Count()) << c.what;
        EXPECT_EQ(c.kind, list.Fault().kind) << c.what;
        EXPECT_EQ(std::string(c.section), Narrow(list.Fault().section)) << c.what;
        // A std::string must not be built from a null pointer, so a missing key is compared as the
        // text "(none)" on both sides.
        EXPECT_EQ(std::string(c.key != nullptr ? c.key : "(none)"),
                  list.Fault().key != nullptr ? Narrow(list.Fault().key) : "(none)")
            << c.what;
        // The refused override is kept for faults of the command line; a fault of the file must
        // leave it empty.
        EXPECT_EQ(std::string(), Narrow(list.RefusedOverride())) << c.what;
    }
    // The longest name the list can hold (the value's 1023 characters) is named whole.
    const std::wstring longest(1023, L'n');
    Open(L"[SETUP]\r\nSETUP_PRODUCT_NAMES=" + longest + L"\r\n" + good);
    PackageList unread;
    EXPECT_FALSE(unread.LoadPackageList());
    EXPECT_EQ(CatalogueFaultKind::MissingSection, unread.Fault().kind);
    EXPECT_EQ(Narrow(longest), Narrow(unread.Fault().section));
    // The key is present but holds no names. That is a valid empty catalogue and differs from a
    // missing key, which is a fault.
    Open(L"[SETUP]\r\nSETUP_PRODUCT_NAMES= ;, \r\n");
    PackageList list;
    EXPECT_TRUE(list.LoadPackageList()) << "only delimiters: an empty list";
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(CatalogueFaultKind::None, list.Fault().kind);
}

TEST_F(CatalogueTest, AnOverrideReplacesTheInstallArguments)
{
    // Three situations in one file: arguments in the file that are replaced, none in the file but
    // some on the command line, and arguments in the file that nobody overrides.
    Open(L"[SETUP]\r\nSETUP_PRODUCT_NAMES=WithArgs,NoArgs,Plain\r\n" +
         Section(L"WithArgs", L"INSTALL_CMD_ARGS=/from-file\r\n") + Section(L"NoArgs") +
         Section(L"Plain", L"INSTALL_CMD_ARGS=/kept\r\n"));
    // An override is a section name, a colon and the arguments. The name matches in another letter
    // case, and only the first colon separates, so the one in TARGET=C:\x stays in the arguments.
    // A name that no section has is passed over without failing the load.
    const wchar_t* argv[] = {L"Setup.exe", L"/C", L"withargs:/from-command TARGET=C:\\x",
                             L"NoArgs:/given", L"Unknown:/nothing"};
    GetSetupCommandLine().ParseArguments(5, argv);
    PackageList list;
    ASSERT_TRUE(list.LoadPackageList());
    ASSERT_EQ(3, list.Count());
    EXPECT_EQ(std::string("/from-command TARGET=C:\\x"), Narrow(list.At(0)->installArguments));
    EXPECT_EQ(std::string("/given"), Narrow(list.At(1)->installArguments));
    EXPECT_EQ(std::string("/kept"), Narrow(list.At(2)->installArguments));
}

TEST_F(CatalogueTest, AnOverrideTooLongForTheFieldRefusesTheCatalogue)
{
    // The section is sound and its own arguments are short, so the fault can come only from the
    // override.
    Open(L"[SETUP]\r\nSETUP_PRODUCT_NAMES=Main\r\n" + Section(L"Main", L"INSTALL_CMD_ARGS=/x\r\n"));
    // The 1100 characters must not be cut to fit, since a shortened command line could mean
    // something else. The string has to outlive argv, which holds only a pointer into it.
    const std::wstring value = L"Main:" + std::wstring(1100, L'a');
    const wchar_t* argv[] = {L"Setup.exe", L"/C", value.c_str()};
    GetSetupCommandLine().ParseArguments(3, argv);
    PackageList list;
    EXPECT_FALSE(list.LoadPackageList());
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(CatalogueFaultKind::OverrideTooLong, list.Fault().kind);
    EXPECT_EQ(std::string("Main"), Narrow(list.RefusedOverride()));
}

}  // namespace

namespace {

// A literal's bytes, zero bytes within it included.
template <size_t N>
std::string Bytes(const char (&text)[N])
{
    // N counts the literal's closing zero, hence N - 1. "X=1\0\r\n" gives 6 bytes, where building
    // the string from the pointer alone would stop after 3.
    return std::string(text, N - 1);
}

// Every field the catalogue fills, as text, so that two reads compare at a glance.
std::wstring Describe(const Package& p)
{
    // Each code ends with a comma and a bar parts the two lists: success codes 1 and 2 with
    // restart code 1641 give "1,2,|1641,". Without the bar, a code that moved from one list to the
    // other would go unnoticed.
    std::wstring codes;
    for (int i = 0; i < p.successCodes.count; ++i) {
        codes += std::to_wstring(p.successCodes.codes[i]) + L",";
    }
    codes += L"|";
    for (int i = 0; i < p.restartCodes.count; ++i) {
        codes += std::to_wstring(p.restartCodes.codes[i]) + L",";
    }
    // The first operand is made a std::wstring so that each + joins text. The flags come out as 0
    // or 1 side by side, in a fixed order.
    return std::wstring(p.section) + L"|" + p.name + L"|" + p.productCode + L"|" +
           p.reinstallArguments + L"|" + p.installCommand + L"|" + p.installArguments + L"|" +
           p.undoCommand + L"|" + p.undoArguments + L"|" + p.upgradeKind + L"|" +
           p.minimalVersion + L"|" + std::to_wstring(p.win32Only) +
           std::to_wstring(p.allowedOnTabletPc) + std::to_wstring(p.reinstallIfExists) +
           std::to_wstring(p.ignoreFailure) + std::to_wstring(p.hasUndo) +
           std::to_wstring(p.hideWrapper) + L"|" + codes;
}

}  // namespace

// A zero character anywhere in the file's text: every key is asked of the reader, since a line
// with one may be listed otherwise among a section's entries than the reader reads it. Zero
// bytes of a UTF-16 file's ASCII characters are no such character.
TEST_F(CatalogueTest, AFileWithAZeroCharacterIsReadKeyByKey)
{
    const std::string ansi = "[SETUP]\r\nSETUP_PRODUCT_NAMES=Case\r\n[Case]\r\nINSTALL_CMD=z.exe\r\n";
    // Writes each UTF-16 unit as two bytes behind a byte order mark. In little-endian order "S"
    // becomes 53 00, so the plain UTF-16 case is full of zero bytes and still must count as having
    // no zero character.
    auto wide = [](const std::wstring& text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (wchar_t c : text) {
            const char low = static_cast<char>(c & 0xFF);
            const char high = static_cast<char>(c >> 8);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    const std::wstring text = L"[SETUP]\r\nSETUP_PRODUCT_NAMES=Case\r\n[Case]\r\nINSTALL_CMD=z.exe\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        EntryLookup lookup;
    } cases[] = {
        {"ANSI", ansi, EntryLookup::Taken},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + ansi, EntryLookup::Taken},
        {"UTF-16", wide(text, false), EntryLookup::Taken},
        {"ANSI with a zero byte after the section", ansi + Bytes("X=1\0\r\n"), EntryLookup::AskReader},
        {"ANSI with a zero byte at its start", Bytes("\0\r\n") + ansi, EntryLookup::AskReader},
        {"UTF-16 with a zero unit", wide(text + std::wstring(1, L'\0') + L"\r\n", false),
         EntryLookup::AskReader},
    };
    for (const Case& c : cases) {
        WriteBytes(folder.File(L"setup.ini"), c.bytes);
        ASSERT_TRUE(GetSetupIni().OpenSettings(folder.File(L"setup.ini").c_str())) << c.what;
        SectionEntries entries;
        entries.ReadSectionEntries(L"Case");
        wchar_t value[kSettingValueCapacity];
        // Only the outcome of the lookup matters here, not the value. As integers the two sides
        // print readably when they differ.
        EXPECT_EQ(static_cast<int>(c.lookup),
                  static_cast<int>(entries.Lookup(L"INSTALL_CMD", value, kSettingValueCapacity)))
            << c.what;
    }
}

// Values are taken from the section's entries where they are plain and the keys it does not
// hold are not asked for: the catalogue reads exactly what reading every key gives, the
// platform's reader being the judge, on the odd cases too.
TEST_F(CatalogueTest, ReadingTheSectionFirstReadsWhatReadingEveryKeyReads)
{
    // The 120 key names come to 2530 characters, or 2650 with a terminator each. The keys that
    // matter follow after them, so a listing cut short would miss exactly those.
    std::wstring manyKeys;
    for (int i = 0; i < 120; ++i) {
        manyKeys += L"UNKNOWN_KEY_NUMBER_" + std::to_wstring(i) + L"=x\r\n";
    }
    // Ten lines of 1012 characters each, 10120 in all, stand before the keys that matter.
    std::wstring longValues;
    for (int i = 0; i < 10; ++i) {
        longValues += L"UNKNOWN_" + std::to_wstring(i) + L"=" + std::wstring(1000, L'v') + L"\r\n";
    }
    // The longest value that fits with its terminator, and one a character longer, which both ways
    // of reading must treat alike. Different letters keep the two apart in a failure message.
    const std::wstring fits(kSettingValueCapacity - 1, L'f');
    const std::wstring fills(kSettingValueCapacity, L'g');
    // No expected values are written beside these bodies. Each is read in two ways and only the
    // results are compared, so a new odd case needs just its text.
    const std::wstring sections[] = {
        L"PRODUCT_NAME=Plain\r\nINSTALL_CMD=plain.exe\r\n",
        L"product_name=Lower\r\ninstall_cmd=lower.exe\r\nInstall_Cmd_Args=/q\r\n",
        L"  PRODUCT_NAME  =  Spaced  \r\n INSTALL_CMD = spaced.exe \r\n",
        L"PRODUCT_NAME\t=\tTabbed\t\r\nINSTALL_CMD=a\tb.exe\r\nINSTALL_CMD_ARGS=/x\t\r\n",
        L"PRODUCT_NAME=\"Quoted\"\r\nINSTALL_CMD='single.exe'\r\nINSTALL_CMD_ARGS=\"/a\" \"/b\"\r\n",
        L"PRODUCT_NAME=\"Open\r\nINSTALL_CMD=close.exe\"\r\nINSTALL_CMD_ARGS='\r\nINSTALL_UNDO_CMD=\"\"\r\n",
        L"PRODUCT_NAME=In \"the\" middle\r\nINSTALL_CMD=x.exe\r\nINSTALL_CMD_ARGS=/a=b ;not a comment\r\n",
        L"PRODUCT_NAME=First\r\nPRODUCT_NAME=Second\r\nINSTALL_CMD=twice.exe\r\n",
        L"PRODUCT_NAME=First\r\nproduct_name=Second\r\nINSTALL_CMD=cases.exe\r\n",
        L"PRODUCT_NAME=Empty\r\nINSTALL_CMD=e.exe\r\nINSTALL_UNDO_CMD=\r\nINSTALL_CMD_ARGS\r\n",
        L"PRODUCT_NAME=No equals\r\nINSTALL_CMD=n.exe\r\nINSTALL_UNDO_CMD\r\nINSTALL_UNDO_CMD=u.exe\r\n",
        L";PRODUCT_NAME=Commented\r\nPRODUCT_NAME=Live\r\nINSTALL_CMD=c.exe\r\n#INSTALL_CMD_ARGS=/h\r\n",
        L"PRODUCT_NAME=All\r\nINSTALL_PRODUCT_CODE={00000000-0000-0000-0000-000000000000}\r\n"
        L"REINSTALL_IF_EXISTS=YES\r\nREINSTALL_CMD_ARGS=/fa\r\nINSTALL_CMD=all.msi\r\n"
        L"INSTALL_CMD_ARGS=/qn\r\nINSTALL_UNDO_CMD=all.msi\r\nINSTALL_UNDO_CMD_ARGS=/qn\r\n"
        L"INSTALL_PLATFORM=WIN32\r\nINSTATLL_ON_TABLETPC=NO\r\nINSTALL_UPGRADE=MSI\r\n"
        L"INSTALL_MINIMAL_VERSION=4.5\r\nINSTALL_IGNORE_FAILURE=YES\r\n"
        L"INSTALL_HIDE_WRAPPER_UI=YES\r\nINSTALL_SUCCESS_CODES=1,2\r\nINSTALL_RESTART_CODES=1641\r\n",
        L"PRODUCT_NAME=Caf\u00e9 \u65e5\u672c\r\nINSTALL_CMD=\u00e9.exe\r\n",
        L"PRODUCT_NAME=Wide name\r\nINSTALL_CMD=w.exe\r\nINSTALL_CMD_ARGS=/w\r\nINST\u00c4LL_CMD_ARGS=/o\r\n",
        L"PRODUCT_NAME=" + fits + L"\r\nINSTALL_CMD=fits.exe\r\nINSTALL_CMD_ARGS=" + fills + L"\r\n",
        // More key names than one listing holds, and more text than one section read holds.
        manyKeys + L"PRODUCT_NAME=Many\r\nINSTALL_CMD=many.exe\r\nINSTALL_UNDO_CMD=u.exe\r\n",
        longValues + L"PRODUCT_NAME=Long\r\nINSTALL_CMD=long.exe\r\nINSTALL_CMD_ARGS=  /l\r\n",
        // The section again further down, in other letter cases: only the first one counts.
        L"PRODUCT_NAME=Twice\r\nINSTALL_CMD=t.exe\r\n[case]\r\nINSTALL_CMD_ARGS=/second\r\n"
        L"[CASE]\r\nINSTALL_UNDO_CMD=u.exe\r\nPRODUCT_NAME=Third\r\n",
        L"INSTALL_CMD=noname.exe\r\n",
        L"",
    };
    // Reads the same section into two fresh packages, first through the section's entries and then
    // with that shortcut switched off, and compares the return values as well as the fields. A
    // body that cannot be read must therefore fail in both ways.
    auto compare = [&](const std::string& shown, const wchar_t* name = L"Case") {
        // Some bodies run to thousands of characters, so the trace shows only the beginning.
        SCOPED_TRACE(shown.substr(0, 120));
        SCOPED_TRACE(Narrow(name));
        Package entries;
        const bool entriesRead = entries.ReadPackage(name);
        SetSectionEntriesReading(false);
        Package every;
        const bool everyRead = every.ReadPackage(name);
        // The switch holds beyond this call, so it is set back at once; otherwise the next
        // comparison would read key by key on both sides and prove nothing.
        SetSectionEntriesReading(true);
        EXPECT_EQ(everyRead, entriesRead);
        EXPECT_EQ(Narrow(Describe(every)), Narrow(Describe(entries)));
    };
    for (const std::wstring& body : sections) {
        // Another section follows the body, so reading beyond the end of Case would pick up X=1.
        // An empty body leaves Case without entries.
        Open(L"[SETUP]\r\nSETUP_PRODUCT_NAMES=Case\r\n[Case]\r\n" + body + L"[Other]\r\nX=1\r\n");
        compare(Narrow(body));
        // A name with a blank at its edge, as a list split at commas gives it ("A,\tCase").
        for (const wchar_t* name : {L"\tCase", L"Case\t", L" Case", L"Case\x1a"}) {
            compare(Narrow(body), name);
        }
    }
    // An ANSI file: a value ends at a zero byte, whatever follows it on the line.
    const std::string ansi[] = {
        Bytes("PRODUCT_NAME=Zero\r\nINSTALL_CMD=z.exe\0INSTALL_CMD_ARGS=/hidden\r\n"),
        Bytes("PRODUCT_NAME=Zero\0\r\nINSTALL_CMD=z.exe\r\n\0INSTALL_UNDO_CMD=u.exe\r\n"),
        "PRODUCT_NAME=Caf\xe9\r\nINSTALL_CMD=ansi.exe\r\nINSTALL_CMD_ARGS=/\xe9\r\n",
    };
    for (const std::string& body : ansi) {
        // Written as raw bytes, since Open takes wide text and could not express these files byte
        // for byte.
        WriteBytes(folder.File(L"setup.ini"),
                   "[SETUP]\r\nSETUP_PRODUCT_NAMES=Case\r\n[Case]\r\n" + body + "[Other]\r\nX=1\r\n");
        ASSERT_TRUE(GetSetupIni().OpenSettings(folder.File(L"setup.ini").c_str()));
        compare(body);
    }
}
