// The resources of the built Setup.exe, read back as the system reads them.
#include "SequenceFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

std::string ResourceBytes(LPCWSTR type, int id)
{
    HMODULE module = SetupTextsModule();
    HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), kEnglishUs);
    if (found == nullptr) {
        return std::string();
    }
    HGLOBAL loaded = LoadResource(module, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    return std::string(data, SizeofResource(module, found));
}

// Reads a dialog template field by field.
class TemplateReader {
public:
    explicit TemplateReader(const std::string& bytes) : bytes_(bytes) {}
    WORD Word()
    {
        WORD value = 0;
        if (offset_ + 2 <= bytes_.size()) {
            std::memcpy(&value, bytes_.data() + offset_, 2);
        }
        offset_ += 2;
        return value;
    }
    DWORD Dword()
    {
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
    void AlignDword() { offset_ = (offset_ + 3) & ~static_cast<size_t>(3); }
    bool AtEnd() const { return offset_ >= bytes_.size(); }

private:
    const std::string& bytes_;
    size_t offset_ = 0;
};

struct Control {
    DWORD id;
    std::string className;
    std::string text;
    DWORD style;
    short x, y, cx, cy;
};

struct Dialog {
    DWORD style;
    short x, y, cx, cy;
    std::string caption;
    std::vector<Control> controls;
};

void ExpectDialog(int id, const Dialog& expected)
{
    const std::string bytes = ResourceBytes(RT_DIALOG, id);
    ASSERT_FALSE(bytes.empty()) << "dialog " << id << " in language 1033";
    TemplateReader r(bytes);
    EXPECT_EQ(1, r.Word()) << "DIALOGEX version";
    EXPECT_EQ(0xFFFF, r.Word()) << "DIALOGEX signature";
    EXPECT_EQ(0u, r.Dword()) << "help id";
    EXPECT_EQ(0u, r.Dword()) << "extended style";
    EXPECT_EQ(expected.style, r.Dword()) << "dialog " << id << " style";
    const WORD count = r.Word();
    EXPECT_EQ(expected.x, static_cast<short>(r.Word()));
    EXPECT_EQ(expected.y, static_cast<short>(r.Word()));
    EXPECT_EQ(expected.cx, static_cast<short>(r.Word()));
    EXPECT_EQ(expected.cy, static_cast<short>(r.Word()));
    EXPECT_EQ("", r.NameOrOrdinal()) << "no menu";
    EXPECT_EQ("", r.NameOrOrdinal()) << "the standard dialog class";
    EXPECT_EQ(expected.caption, r.NameOrOrdinal()) << "caption";
    EXPECT_EQ(8, r.Word()) << "point size";
    EXPECT_EQ(400, r.Word()) << "weight";
    EXPECT_EQ(0, r.Byte()) << "italic";
    EXPECT_EQ(0, r.Byte()) << "character set";
    EXPECT_EQ("Microsoft Sans Serif", r.NameOrOrdinal());
    ASSERT_EQ(expected.controls.size(), count) << "dialog " << id << " controls";
    for (const Control& c : expected.controls) {
        r.AlignDword();
        EXPECT_EQ(0u, r.Dword()) << "control " << c.id << " help id";
        EXPECT_EQ(0u, r.Dword()) << "control " << c.id << " extended style";
        EXPECT_EQ(c.style, r.Dword()) << "control " << c.id << " style";
        EXPECT_EQ(c.x, static_cast<short>(r.Word())) << "control " << c.id;
        EXPECT_EQ(c.y, static_cast<short>(r.Word())) << "control " << c.id;
        EXPECT_EQ(c.cx, static_cast<short>(r.Word())) << "control " << c.id;
        EXPECT_EQ(c.cy, static_cast<short>(r.Word())) << "control " << c.id;
        EXPECT_EQ(c.id, r.Dword()) << "controls in template order";
        // A class given by name is looked up without regard to case; windres writes the name
        // in capitals.
        const std::string className = r.NameOrOrdinal();
        EXPECT_EQ(0, lstrcmpiA(c.className.c_str(), className.c_str()))
            << "control " << c.id << " class " << className;
        EXPECT_EQ(c.text, r.NameOrOrdinal()) << "control " << c.id << " text";
        EXPECT_EQ(0, r.Word()) << "control " << c.id << " has no creation data";
    }
    r.AlignDword();
    EXPECT_TRUE(r.AtEnd()) << "nothing after the last control";
}

// Window and control style bits, spelled out so that the test does not share the
// program's header.
constexpr DWORD kPopup = 0x80000000, kCaption = 0x00C00000, kSysMenu = 0x00080000,
                kModalFrame = 0x80, kNoIdleMsg = 0x100, kSetFont = 0x40, kChild = 0x40000000,
                kVisible = 0x10000000, kTabStop = 0x00010000, kGroup = 0x00020000,
                kBorder = 0x00800000, kDefPush = 1, kIcon = 3;
const std::string kButton = "#128", kStatic = "#130";

TEST(Resources, ProgressDialogMatchesItsTable)
{
    ExpectDialog(102, {kPopup | kCaption | kModalFrame | kNoIdleMsg | kSetFont, 150, 150, 189, 61, "",
                       {{2, kButton, "Cancel", kChild | kVisible | kTabStop, 148, 45, 35, 13},
                        {1001, "msctls_progress32", "", kChild | kVisible | kBorder, 4, 48, 141, 7},
                        {1002, kStatic, "Installing ...", kChild | kVisible | kGroup, 27, 25, 148, 17},
                        {1003, kStatic, "#106", kChild | kVisible | kIcon, 4, 4, 21, 20}}});
}

TEST(Resources, NoticeDialogMatchesItsTable)
{
    ExpectDialog(107, {kPopup | kCaption | kSysMenu | kModalFrame | kSetFont, 150, 150, 217, 70,
                       "Vantrel Setup",
                       {{1, kButton, "OK", kChild | kVisible | kTabStop | kDefPush, 128, 52, 41, 13},
                        {2, kButton, "Cancel", kChild | kVisible | kTabStop, 171, 52, 41, 13},
                        {1003, kStatic, "#106", kChild | kVisible | kIcon, 4, 6, 20, 20},
                        {1004, kStatic, "Before installing ...", kChild | kVisible | kGroup, 37, 6,
                         169, 43}}});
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
        EXPECT_EQ(static_cast<int>(wcslen(c.text)), length) << "text " << c.id;
        EXPECT_EQ(Narrow(c.text), Narrow(text)) << "text " << c.id;
    }
    wchar_t text[256];
    EXPECT_EQ(144, LoadStringW(SetupTextsModule(), 115, text, 256)) << "the longest text";
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR context)
{
    reinterpret_cast<std::vector<WORD>*>(context)->push_back(language);
    return TRUE;
}
BOOL CALLBACK CollectName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context)
{
    EnumResourceLanguagesW(module, type, name, CollectLanguage, context);
    return TRUE;
}
BOOL CALLBACK CollectType(HMODULE module, LPWSTR type, LONG_PTR context)
{
    EnumResourceNamesW(module, type, CollectName, context);
    return TRUE;
}

TEST(Resources, EveryResourceIsEnglishUnitedStates)
{
    std::vector<WORD> languages;
    EnumResourceTypesW(SetupTextsModule(), CollectType, reinterpret_cast<LONG_PTR>(&languages));
    ASSERT_FALSE(languages.empty());
    for (WORD language : languages) {
        EXPECT_EQ(1033, language);
    }
}

TEST(Resources, IconHoldsFourImagesInOrder)
{
    const std::string group = ResourceBytes(RT_GROUP_ICON, 106);
    ASSERT_EQ(6u + 4 * 14, group.size()) << "one group of four images";
    TemplateReader r(group);
    EXPECT_EQ(0, r.Word());
    EXPECT_EQ(1, r.Word()) << "an icon";
    EXPECT_EQ(4, r.Word());
    struct Image {
        int size, colours, bits;
    } images[] = {{16, 16, 4}, {16, 0, 8}, {32, 16, 4}, {32, 0, 8}};
    WORD number = 0;
    for (const Image& expected : images) {
        ++number;
        EXPECT_EQ(expected.size, r.Byte());
        EXPECT_EQ(expected.size, r.Byte());
        EXPECT_EQ(expected.colours, r.Byte()) << "colour count (0 stands for 256)";
        r.Byte();
        EXPECT_EQ(1, r.Word()) << "planes";
        EXPECT_EQ(expected.bits, r.Word()) << "bits per pixel";
        const DWORD bytes = r.Dword();
        const WORD id = r.Word();
        EXPECT_EQ(number, id) << "images numbered 1 to 4 in this order";
        const std::string image = ResourceBytes(RT_ICON, id);
        ASSERT_EQ(bytes, image.size()) << "image " << id;
        BITMAPINFOHEADER header;
        std::memcpy(&header, image.data(), sizeof(header));
        EXPECT_EQ(expected.size, header.biWidth) << "image " << id;
        EXPECT_EQ(expected.size * 2, header.biHeight) << "image " << id << ": picture and mask";
        EXPECT_EQ(expected.bits, header.biBitCount) << "image " << id;
    }
    EXPECT_NE(nullptr, LoadIconW(SetupTextsModule(), MAKEINTRESOURCEW(106)));
}

}  // namespace
