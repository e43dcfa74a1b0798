// The resources of the built Setup.exe, read back as the system reads them.
#include "SequenceFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// The value is 0x0409, which the enumeration test below meets as the decimal text "1033".
constexpr WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Returns a copy of the resource's bytes, or an empty string when it is not found, so callers must
// check for empty before they read fields.
std::string ResourceBytes(LPCWSTR type, int id, WORD language = kEnglishUs)
{
    HMODULE module = SetupTextsModule();
    HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), language);
    if (found == nullptr) {
        return std::string();
    }
    HGLOBAL loaded = LoadResource(module, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    // The length is passed because the data holds zero bytes; built from the pointer alone, the
    // string would end at the first of them. Resource memory belongs to the module, so nothing is
    // freed here.
    return std::string(data, SizeofResource(module, found));
}

// Reads a dialog template field by field.
class TemplateReader {
public:
    // Only a reference is kept: the string must outlive the reader, so pass a named variable and
    // not the result of a call.
    explicit TemplateReader(const std::string& bytes) : bytes_(bytes) {}
    WORD Word()
    {
        WORD value = 0;
        // Past the end the value stays 0 while the offset still moves on. A template cut short
        // therefore gives zeros, which also ends the character loop in NameOrOrdinal.
        if (offset_ + 2 <= bytes_.size()) {
            std::memcpy(&value, bytes_.data() + offset_, 2);
        }
        offset_ += 2;
        return value;
    }
    DWORD Dword()
    {
        // The low word comes first in the data and is read in a statement of its own, because C++
        // does not fix which operand of | is evaluated first. The words 0x00C0 and 0x80C8 make
        // 0x80C800C0.
        const DWORD low = Word();
        return low | (static_cast<DWORD>(Word()) << 16);
    }
    BYTE Byte()
    {
        BYTE value = offset_ < bytes_.size() ? static_cast<BYTE>(bytes_[offset_]) : 0;
        ++offset_;
        return value;
    }
    // A name or ordinal: "#n" for an ordinal, the text otherwise ("" for none).
    std::string NameOrOrdinal()
    {
        // The first word decides the form: 0xFFFF means that a number follows, 0 means no name,
        // and anything else is already the first character. So 0xFFFF, 0x0080 gives "#128", and
        // the loop must start with the word just read.
        const WORD first = Word();
        if (first == 0xFFFF) {
            return "#" + std::to_string(Word());
        }
        std::wstring text;
        for (WORD c = first; c != 0; c = Word()) {
            text += static_cast<wchar_t>(c);
        }
        return Narrow(text);
    }
    // Rounds up to the next multiple of 4, counted from the start of the template: 61 becomes 64,
    // and 64 stays.
    void AlignDword() { offset_ = (offset_ + 3) & ~static_cast<size_t>(3); }
    bool AtEnd() const { return offset_ >= bytes_.size(); }

private:
    const std::string& bytes_;
    size_t offset_ = 0;
};

// One control as the template holds it. className and text take NameOrOrdinal's form, so "#128" is
// a class number and "#106" an icon's number. The expected tables fill the members by position, so
// their order must not change.
struct Control {
    DWORD id;
    std::string className;
    std::string text;
    DWORD style;
    short x, y, cx, cy;
};

// Serves both as the expected table and as the result of ReadDialog. The tables stop after the
// controls, so the defaults below are the font expected of the English dialogs; a member added
// before them would shift every table.
struct Dialog {
    DWORD style;
    short x, y, cx, cy;
    std::string caption;
    std::vector<Control> controls;
    WORD pointSize = 8;
    WORD weight = 400;
    BYTE italic = 0;
    BYTE charset = 0;
    std::string font = "Microsoft Sans Serif";
};

// Reads a DIALOGEX template into its fields; what every template of the program holds alike
// (no menu, the standard class, a font, no help ids, no creation data) is checked on the way.
Dialog ReadDialog(int id, WORD language)
{
    Dialog dialog = {};
    const std::string bytes = ResourceBytes(RT_DIALOG, id, language);
    EXPECT_FALSE(bytes.empty()) << "dialog " << id << " in language " << language;
    // The absence is reported above. Going on would add a failure for nearly every field, all from
    // the same cause.
    if (bytes.empty()) {
        return dialog;
    }
    TemplateReader r(bytes);
    EXPECT_EQ(1, r.Word()) << "DIALOGEX version";
    EXPECT_EQ(0xFFFF, r.Word()) << "DIALOGEX signature";
    EXPECT_EQ(0u, r.Dword()) << "help id";
    EXPECT_EQ(0u, r.Dword()) << "extended style";
    dialog.style = r.Dword();
    // The control count stands before the position, long before the controls themselves, so it is
    // kept for the loop below.
    const WORD count = r.Word();
    dialog.x = static_cast<short>(r.Word());
    dialog.y = static_cast<short>(r.Word());
    dialog.cx = static_cast<short>(r.Word());
    dialog.cy = static_cast<short>(r.Word());
    EXPECT_EQ("", r.NameOrOrdinal()) << "no menu";
    EXPECT_EQ("", r.NameOrOrdinal()) << "the standard dialog class";
    dialog.caption = r.NameOrOrdinal();
    // A template holds these font fields only when its style has DS_SETFONT. A dialog without that
    // bit would have its first control read as a font.
    dialog.pointSize = r.Word();
    dialog.weight = r.Word();
    dialog.italic = r.Byte();
    dialog.charset = r.Byte();
    dialog.font = r.NameOrOrdinal();
    for (WORD i = 0; i < count; ++i) {
        Control c;
        // Each control begins on a DWORD boundary, while the texts before it can end on any word.
        // Without this step the padding would be read as the help id and every later field would
        // be shifted.
        r.AlignDword();
        EXPECT_EQ(0u, r.Dword()) << "control " << i << " help id";
        EXPECT_EQ(0u, r.Dword()) << "control " << i << " extended style";
        c.style = r.Dword();
        c.x = static_cast<short>(r.Word());
        c.y = static_cast<short>(r.Word());
        c.cx = static_cast<short>(r.Word());
        c.cy = static_cast<short>(r.Word());
        c.id = r.Dword();
        c.className = r.NameOrOrdinal();
        c.text = r.NameOrOrdinal();
        // This word is the size of the creation data. Data of any length is not skipped, so a
        // control that had some would put the reading of the next ones out of step.
        EXPECT_EQ(0, r.Word()) << "control " << c.id << " has no creation data";
        dialog.controls.push_back(c);
    }
    // The resource's size may or may not count the padding after the last control; rounding up
    // first lets AtEnd hold in both cases.
    r.AlignDword();
    EXPECT_TRUE(r.AtEnd()) << "nothing after the last control";
    return dialog;
}

// A class given by name is looked up without regard to case; windres writes the name in
// capitals.
bool SameClass(const std::string& left, const std::string& right)
{
    return lstrcmpiA(left.c_str(), right.c_str()) == 0;
}

// Compares the English dialog with its table. It must return void, because ASSERT_EQ leaves the
// function by a plain return; the calling test goes on after that.
void ExpectDialog(int id, const Dialog& expected)
{
    const Dialog read = ReadDialog(id, kEnglishUs);
    EXPECT_EQ(expected.style, read.style) << "dialog " << id << " style";
    EXPECT_EQ(expected.x, read.x);
    EXPECT_EQ(expected.y, read.y);
    EXPECT_EQ(expected.cx, read.cx);
    EXPECT_EQ(expected.cy, read.cy);
    EXPECT_EQ(expected.caption, read.caption) << "caption";
    EXPECT_EQ(expected.pointSize, read.pointSize) << "point size";
    EXPECT_EQ(expected.weight, read.weight) << "weight";
    EXPECT_EQ(expected.italic, read.italic) << "italic";
    EXPECT_EQ(expected.charset, read.charset) << "character set";
    EXPECT_EQ(expected.font, read.font);
    // An assertion, not an expectation: the loop indexes both lists by the expected size and would
    // run past a shorter one.
    ASSERT_EQ(expected.controls.size(), read.controls.size()) << "dialog " << id << " controls";
    for (size_t i = 0; i < expected.controls.size(); ++i) {
        const Control& c = expected.controls[i];
        const Control& r = read.controls[i];
        EXPECT_EQ(c.id, r.id) << "controls in template order";
        EXPECT_EQ(c.style, r.style) << "control " << c.id << " style";
        EXPECT_EQ(c.x, r.x) << "control " << c.id;
        EXPECT_EQ(c.y, r.y) << "control " << c.id;
        EXPECT_EQ(c.cx, r.cx) << "control " << c.id;
        EXPECT_EQ(c.cy, r.cy) << "control " << c.id;
        EXPECT_TRUE(SameClass(c.className, r.className))
            << "control " << c.id << " class " << r.className;
        EXPECT_EQ(c.text, r.text) << "control " << c.id << " text";
    }
}

// Window and control style bits, spelled out so that the test does not share the
// program's header.
constexpr DWORD kPopup = 0x80000000, kCaption = 0x00C00000, kSysMenu = 0x00080000,
                kModalFrame = 0x80, kNoIdleMsg = 0x100, kSetFont = 0x40, kChild = 0x40000000,
                kVisible = 0x10000000, kTabStop = 0x00010000, kGroup = 0x00020000,
                kBorder = 0x00800000, kDefPush = 1, kIcon = 3, kVScroll = 0x00200000,
                kNoIntegralHeight = 0x0100, kNoSel = 0x4000, kFixedSys = 0x08;
// Predefined window classes are stored by number: 0x80 (128) is the button and 0x82 (130) the
// static control. The "#" matches what NameOrOrdinal returns.
const std::string kButton = "#128", kStatic = "#130";
constexpr WORD kNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
constexpr BYTE kDefaultCharset = 1;

TEST(Resources, ProgressDialogMatchesItsTable)
{
    // The style adds up to 0x80C001C0. WS_VISIBLE is not in it, so the dialog stays hidden until
    // it is shown. The text "#106" of the icon control names the icon group that the last test
    // reads.
    ExpectDialog(102, {kPopup | kCaption | kModalFrame | kNoIdleMsg | kSetFont, 150, 150, 189, 61, "",
                       {{2, kButton, "Cancel", kChild | kVisible | kTabStop, 148, 45, 35, 13},
                        {1001, "msctls_progress32", "", kChild | kVisible | kBorder, 4, 48, 141, 7},
                        {1002, kStatic, "Installing ...", kChild | kVisible | kGroup, 27, 25, 148, 17},
                        {1003, kStatic, "#106", kChild | kVisible | kIcon, 4, 4, 21, 20}}});
}

TEST(Resources, NoticeDialogMatchesItsTable)
{
    // The buttons end at 128 + 41 = 169 and 171 + 41 = 212, inside the width of 217. OK alone
    // carries the default-button bit, so Enter presses it when no other button has the focus.
    ExpectDialog(107, {kPopup | kCaption | kSysMenu | kModalFrame | kSetFont, 150, 150, 217, 70,
                       "Vantrel Setup",
                       {{1, kButton, "OK", kChild | kVisible | kTabStop | kDefPush, 128, 52, 41, 13},
                        {2, kButton, "Cancel", kChild | kVisible | kTabStop, 171, 52, 41, 13},
                        {1003, kStatic, "#106", kChild | kVisible | kIcon, 4, 6, 20, 20},
                        {1004, kStatic, "Before installing ...", kChild | kVisible | kGroup, 37, 6,
                         169, 43}}});
}

TEST(Resources, CloseAppsDialogMatchesItsTable)
{
    // Template order is also the tab order: list, Close them, Retry, Cancel. The list shows items
    // without letting them be selected, and keeps its height of 50 units instead of shrinking to
    // whole rows.
    ExpectDialog(108, {kPopup | kCaption | kSysMenu | kModalFrame | kSetFont, 150, 150, 217, 130,
                       "Vantrel Setup",
                       {{1003, kStatic, "#106", kChild | kVisible | kIcon, 4, 6, 20, 20},
                        {1004, kStatic, "Close these programs ...", kChild | kVisible | kGroup, 37,
                         6, 175, 18},
                        {1201, "ListBox", "",
                         kChild | kVisible | kBorder | kVScroll | kTabStop | kNoIntegralHeight |
                             kNoSel,
                         37, 26, 175, 50},
                        {1202, kStatic, "", kChild | kVisible | kGroup, 37, 80, 175, 26},
                        {1203, kButton, "Close them", kChild | kVisible | kTabStop | kDefPush, 85,
                         112, 41, 13},
                        {1204, kButton, "Retry", kChild | kVisible | kTabStop, 128, 112, 41, 13},
                        {2, kButton, "Cancel", kChild | kVisible | kTabStop, 171, 112, 41, 13}}});
}

// The other languages' windows are English's, control for control, in the shell dialog font
// (which Windows maps to a font with the language's glyphs) and without texts of their own: every
// text is set from the language spoken. Their sizes are their own, for longer words: no button or
// text smaller than English's, every control inside its window.
TEST(Resources, OtherLanguagesDialogsAreEnglishsInTheShellFontWithoutTexts)
{
    for (int english : {102, 107, 108}) {
        // The dialogs come in pairs 100 apart: 102 with 202, 107 with 207, 108 with 208.
        const int other = english + 100;
        const Dialog own = ReadDialog(english, kEnglishUs);
        const Dialog shell = ReadDialog(other, kNeutral);
        EXPECT_EQ(own.style | kFixedSys, shell.style) << "dialog " << other << ": DS_SHELLFONT";
        // DS_SHELLFONT is both bits together, 0x40 and 0x08. The comparison above takes 0x40 from
        // English, so it would still pass if both dialogs lacked that bit.
        EXPECT_EQ(kSetFont | kFixedSys, shell.style & (kSetFont | kFixedSys)) << "dialog " << other;
        EXPECT_EQ(own.x, shell.x) << "dialog " << other;
        EXPECT_EQ(own.y, shell.y) << "dialog " << other;
        EXPECT_EQ(own.cx, shell.cx) << "dialog " << other << ": as wide as English's";
        EXPECT_LE(own.cy, shell.cy) << "dialog " << other;
        EXPECT_EQ("", shell.caption) << "dialog " << other;
        EXPECT_EQ(8, shell.pointSize) << "dialog " << other;
        EXPECT_EQ(400, shell.weight) << "dialog " << other;
        EXPECT_EQ(0, shell.italic) << "dialog " << other;
        EXPECT_EQ(kDefaultCharset, shell.charset) << "dialog " << other;
        EXPECT_EQ("MS Shell Dlg", shell.font) << "dialog " << other;
        ASSERT_EQ(own.controls.size(), shell.controls.size()) << "dialog " << other;
        // Two dialogs that both came back without controls would have equal sizes, and the loop
        // would pass without checking anything.
        ASSERT_FALSE(own.controls.empty()) << "dialog " << english;
        for (size_t i = 0; i < own.controls.size(); ++i) {
            const Control& e = own.controls[i];
            const Control& c = shell.controls[i];
            const std::string what =
                "dialog " + std::to_string(other) + " control " + std::to_string(e.id);
            EXPECT_EQ(e.id, c.id) << what << ": in English's order";
            EXPECT_TRUE(SameClass(e.className, c.className)) << what << " class " << c.className;
            EXPECT_EQ(e.style, c.style) << what;
            // The progress bar gives the wider button its room.
            if (e.id != 1001) {
                EXPECT_LE(e.cx, c.cx) << what;
            }
            EXPECT_LE(e.cy, c.cy) << what;
            EXPECT_GE(c.x, 0) << what;
            EXPECT_GE(c.y, 0) << what;
            EXPECT_LE(c.x + c.cx, shell.cx) << what << ": inside the window";
            EXPECT_LE(c.y + c.cy, shell.cy) << what << ": inside the window";
            // The icon is a resource's number, no text.
            const bool ordinal = !e.text.empty() && e.text[0] == '#';
            // "Cancel" in English must be empty here, while "#106" must stay "#106", or the window
            // would have no icon.
            EXPECT_EQ(ordinal ? e.text : "", c.text) << what;
        }
    }
}

TEST(Resources, StringTableHoldsTheTextsExactly)
{
    struct Case {
        int id;
        const wchar_t* text;
    } cases[] = {
        {101, L"Vantrel Setup"},
        {102, L"Installing %s ..."},
        {103, L"Rollback %s ..."},
        {106, L"Cancel"},
        {112, L"Administrative privileges are required for installing %s."},
        {115, L"You must restart your system for the configuration changes to take effect. Click "
              L"Yes to restart now or No if you plan to manually restart later."},
        {121, L"Another installation is still running.\r\n"},
        {122, L"This operating system does not meet the minimal system requirements.    \r\n%s "
              L"requires Windows 2000 Service Pack 3 or later.\r\n"},
        {123, L"Some support components must be installed before %s is installed.\r\n\r\nThe "
              L"required support components will be installed now."},
        {124, L"%s is already installed. To configure or remove this product, use Add/Remove "
              L"Programs on the Control Panel."},
        {125, L"%s installation is aborted.\r\nPlease check \"%s\" for details.        "},
        {127, L"Checking %s ..."},
    };
    for (const Case& c : cases) {
        wchar_t text[1024] = L"";
        const int length = LoadStringW(SetupTextsModule(), c.id, text, 1024);
        // LoadStringW returns the number of characters without the closing zero. Blanks and line
        // ends at the end of a text count too, so they must match the table exactly.
        EXPECT_EQ(static_cast<int>(wcslen(c.text)), length) << "text " << c.id;
        EXPECT_EQ(Narrow(c.text), Narrow(text)) << "text " << c.id;
    }
    wchar_t text[256];
    // The number is written out, so a change made to both the resource and the table above still
    // shows here. The buffer of 256 is large enough that the text is not cut.
    EXPECT_EQ(144, LoadStringW(SetupTextsModule(), 115, text, 256)) << "the longest text";
}

// A resource as "<type> <name> <language>", types and names by number ("#10 #150 0").
std::string ResourceName(LPCWSTR name)
{
    // A numbered resource carries its number in the pointer itself, which must not be read as
    // text: RT_DIALOG gives "#5". Only a real name goes through Narrow.
    return IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                : Narrow(name);
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR context)
{
    // The context is the address of the test's vector, passed unchanged through all three
    // callbacks. Type and name are turned into text at once, as the pointers are only good during
    // the call.
    reinterpret_cast<std::vector<std::string>*>(context)->push_back(
        ResourceName(type) + " " + ResourceName(name) + " " + std::to_string(language));
    // TRUE asks for the next entry; FALSE would end the enumeration early and leave resources
    // unchecked.
    return TRUE;
}
BOOL CALLBACK CollectName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context)
{
    // The enumerations are nested, type by type, then name by name, then language by language, so
    // each resource adds one line to the vector.
    EnumResourceLanguagesW(module, type, name, CollectLanguage, context);
    return TRUE;
}
BOOL CALLBACK CollectType(HMODULE module, LPWSTR type, LONG_PTR context)
{
    EnumResourceNamesW(module, type, CollectName, context);
    return TRUE;
}

// English (United States), but for the other languages' texts and windows: one resource each,
// of no language, so that a run of any language finds them.
TEST(Resources, EveryResourceIsEnglishUnitedStatesButTheOtherLanguages)
{
    std::vector<std::string> resources;
    EnumResourceTypesW(SetupTextsModule(), CollectType, reinterpret_cast<LONG_PTR>(&resources));
    ASSERT_FALSE(resources.empty());
    const std::set<std::string> neutral = {"#10 #150", "#5 #202", "#5 #207", "#5 #208"};
    std::set<std::string> neutralFound;
    std::set<std::string> names;
    for (const std::string& resource : resources) {
        // Splits at the last blank, as the first one stands between type and name: "#5 #202 0"
        // gives "#5 #202" and "0".
        const std::string name = resource.substr(0, resource.rfind(' '));
        const std::string language = resource.substr(resource.rfind(' ') + 1);
        // insert reports false for a name already in the set, which means that the same type and
        // name came up in a second language.
        EXPECT_TRUE(names.insert(name).second) << name << " in more than one language";
        if (neutral.count(name) != 0) {
            EXPECT_EQ("0", language) << name;
            neutralFound.insert(name);
        } else {
            EXPECT_EQ("1033", language) << name;
        }
    }
    // The loop only judges resources that are there; this catches one of the four neutral
    // resources being absent.
    EXPECT_EQ(neutral, neutralFound);
    EXPECT_LT(neutral.size(), resources.size()) << "English resources beside them";
}

TEST(Resources, IconHoldsFourImagesInOrder)
{
    const std::string group = ResourceBytes(RT_GROUP_ICON, 106);
    // A header of 6 bytes and four entries of 14 make 62. The size is asserted first, so the reads
    // below stay inside the data.
    ASSERT_EQ(6u + 4 * 14, group.size()) << "one group of four images";
    TemplateReader r(group);
    EXPECT_EQ(0, r.Word());
    EXPECT_EQ(1, r.Word()) << "an icon";
    EXPECT_EQ(4, r.Word());
    struct Image {
        // The 8-bit images expect 0 colours because 256 does not fit in the entry's single byte.
        int size, colours, bits;
    } images[] = {{16, 16, 4}, {16, 0, 8}, {32, 16, 4}, {32, 0, 8}};
    WORD number = 0;
    for (const Image& expected : images) {
        ++number;
        EXPECT_EQ(expected.size, r.Byte());
        EXPECT_EQ(expected.size, r.Byte());
        EXPECT_EQ(expected.colours, r.Byte()) << "colour count (0 stands for 256)";
        // A reserved byte, read only to move on to the planes.
        r.Byte();
        EXPECT_EQ(1, r.Word()) << "planes";
        EXPECT_EQ(expected.bits, r.Word()) << "bits per pixel";
        const DWORD bytes = r.Dword();
        // The entry holds no picture, only the number of the RT_ICON resource that does; its size
        // must agree with the one given here.
        const WORD id = r.Word();
        EXPECT_EQ(number, id) << "images numbered 1 to 4 in this order";
        const std::string image = ResourceBytes(RT_ICON, id);
        ASSERT_EQ(bytes, image.size()) << "image " << id;
        BITMAPINFOHEADER header;
        // Copied instead of cast, since the bytes of a string promise no alignment for the
        // structure.
        std::memcpy(&header, image.data(), sizeof(header));
        EXPECT_EQ(expected.size, header.biWidth) << "image " << id;
        // An icon's bitmap header counts the colour picture and the mask stacked in one height: 32
        // for the 16-pixel image, 64 for the 32-pixel one.
        EXPECT_EQ(expected.size * 2, header.biHeight) << "image " << id << ": picture and mask";
        EXPECT_EQ(expected.bits, header.biBitCount) << "image " << id;
    }
    // Last, the system itself must accept the group. LoadIconW returns a shared icon, so it is not
    // destroyed.
    EXPECT_NE(nullptr, LoadIconW(SetupTextsModule(), MAKEINTRESOURCEW(106)));
}

}  // namespace
