#include "TextsReview.h"

#include "CheckerBasics.h"
#include "LanguageReview.h"
#include "SettingsFileText.h"
#include "base/ShownTexts.h"
#include "base/SystemText.h"
#include "base/TextInserts.h"
#include "checks/OsRequirement.h"
#include "config/SetupIni.h"
#include "config/TextReplacement.h"

#include <windows.h>

#include <vector>

namespace {

// As the run loads its own texts to judge a replacement by.
constexpr size_t kOwnTextCapacity = 1024;
constexpr int kRequirementText = 122;

// What the setup puts into the inserts of each text that has some, in their order: a message
// names them so that a replacement can say the same.
struct InsertMeaning {
    int id;
    const wchar_t* meaning;
};

const wchar_t kProduct[] = L"the product name";
const wchar_t kPackage[] = L"the package's name";

const InsertMeaning kInsertMeanings[] = {
    {102, kPackage}, {103, kPackage}, {112, kProduct}, {122, kProduct}, {123, kProduct},
    {124, kProduct}, {125, L"the product name, then the log's path"},
    {126, L"the product name, then what makes Windows wait for a restart"}, {127, kPackage},
    {128, kProduct}, {130, L"the product name, then the version registered"}, {131, kProduct},
    {132, kProduct}, {133, kPackage}, {140, kPackage}, {141, kPackage},
    {145, L"the seconds it waits"},
};

std::wstring OwnText(HINSTANCE module, int id)
{
    wchar_t text[kOwnTextCapacity];
    LoadResourceText(module, id, text, kOwnTextCapacity);
    return text;
}

// The inserts as words: "no insert", "one %s", "two %s", "%s, then %u".
std::wstring InsertWords(const std::wstring& letters)
{
    static const wchar_t* const counts[kTextInsertsCapacity] = {
        L"no", L"one", L"two", L"three", L"four", L"five", L"six", L"seven"};
    if (letters.empty()) {
        return L"no insert";
    }
    if (letters.find_first_not_of(letters[0]) == std::wstring::npos &&
        letters.size() < kTextInsertsCapacity) {
        return std::wstring(counts[letters.size()]) + L" %" + letters[0];
    }
    std::wstring words;
    for (size_t i = 0; i < letters.size(); ++i) {
        words += (i == 0 ? L"" : i + 1 == letters.size() ? L", then " : L", ") + std::wstring(L"%") +
                 letters[i];
    }
    return words;
}

// "takes one %s (the product name)".
std::wstring OwnInserts(int id, const std::wstring& own)
{
    wchar_t letters[kTextInsertsCapacity];
    if (!ReadTextInserts(own.c_str(), letters, kTextInsertsCapacity)) {
        return L"takes inserts of its own";
    }
    std::wstring words = L"takes " + InsertWords(letters);
    for (const InsertMeaning& meaning : kInsertMeanings) {
        if (meaning.id == id && letters[0] != L'\0') {
            words += L" (" + std::wstring(meaning.meaning) + L")";
        }
    }
    return words;
}

// The escapes ("\n", "\\") hold no "%", so the value as written has the inserts of the text it
// becomes.
std::wstring ReplacementInserts(const std::wstring& value)
{
    wchar_t letters[kTextInsertsCapacity];
    if (!ReadTextInserts(value.c_str(), letters, kTextInsertsCapacity)) {
        return L"holds a \"%\" that is no insert the setup fills";
    }
    return L"takes " + InsertWords(letters);
}

// The number of a shown text the key names, as the run names it ("122"); 0 for none.
int ShownTextNumber(const std::wstring& key)
{
    if (key.empty() || key.size() > 5 || key[0] == L'0') {
        return 0;
    }
    int id = 0;
    for (wchar_t c : key) {
        if (c < L'0' || c > L'9') {
            return 0;
        }
        id = id * 10 + (c - L'0');
    }
    return ShownTextCapacity(id) != 0 ? id : 0;
}

bool IsDigits(const std::wstring& text)
{
    return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

bool IsAscii(const std::wstring& text)
{
    for (wchar_t c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// The first replacement beyond ASCII, and how many there are.
struct BeyondAscii {
    std::wstring section;
    std::wstring key;
    int count = 0;
};

void ReviewTextEntry(HINSTANCE module, const std::wstring& section, const std::wstring& key,
                     FindingList& findings)
{
    const int id = ShownTextNumber(key);
    if (id == 0) {
        findings.Warning(Rule::NotAShownText, section, key,
                         Quoted(key) + (IsDigits(key) ? L" is a number that is no text the setup "
                                                      : L" is no number of a text the setup ") +
                             L"shows: the entry has no effect. The shown texts and their numbers "
                             L"are in docs/texts.md.");
        return;
    }
    const std::wstring own = OwnText(module, id);
    const size_t capacity = ShownTextCapacity(id);
    wchar_t text[kOwnTextCapacity];
    // The run's own reader, with the run's own capacities: what it refuses, the checker names.
    const ReplacementRead read = ReadTextReplacement(section.c_str(), id, own.c_str(), capacity, text);
    const std::wstring refused = L"the run keeps its own text and logs a \"Refused: text " +
                                 std::to_wstring(id) + L"\" line.";
    if (read == ReplacementRead::OtherInserts) {
        findings.Error(Rule::TextInsertsDiffer, section, key,
                       L"Text " + std::to_wstring(id) + L" " + OwnInserts(id, own) +
                           L" and this replacement " + ReplacementInserts(RawValue(section.c_str(), key.c_str())) +
                           L": a wrong count of inserts crashes a formatter or prints garbage, so " +
                           refused + L" Write the same inserts in the same order (%% for a "
                           L"percent sign).");
    } else if (read == ReplacementRead::TooLong) {
        findings.Error(Rule::TextTooLong, section, key,
                       L"The replacement is over " + std::to_wstring(capacity - 1) +
                           L" characters, the most the field of text " + std::to_wstring(id) +
                           L" holds (\\n is a line end of two), so " + refused + L" Shorten it.");
    }
}

void ReviewTextEntries(HINSTANCE module, const std::wstring& section, BeyondAscii& beyond,
                       FindingList& findings)
{
    std::vector<std::wstring> seen;
    for (const std::wstring& key : KeyNames(section)) {
        // The reader takes the first of a key given twice; the repetition is a finding of its own.
        if (IsListed(seen, key)) {
            continue;
        }
        seen.push_back(key);
        const std::wstring value = RawValue(section.c_str(), key.c_str());
        if (value.empty()) {
            continue;
        }
        if (!IsAscii(value) && beyond.count++ == 0) {
            beyond.section = section;
            beyond.key = key;
        }
        ReviewTextEntry(module, section, key, findings);
    }
}

// Windows' reader takes a file without a UTF-16 byte-order mark in the ANSI code page of the
// machine it runs on: a replacement beyond ASCII reads right only where that code page is the
// one it was written in. A file saved as UTF-8 reads wrong everywhere and has its own error.
void ReviewTextEncoding(const BeyondAscii& beyond, FindingList& findings)
{
    const std::wstring path = GetSetupIni().SettingsPath();
    if (beyond.count == 0 || IsReadAsUtf16(path) || FindUtf8Text(path).found) {
        return;
    }
    const std::wstring others =
        beyond.count > 1 ? L" (and " + std::to_wstring(beyond.count - 1) + L" more)" : L"";
    findings.Warning(Rule::TextBeyondAnsi, beyond.section, beyond.key,
                     L"This replacement" + others + L" holds characters beyond ASCII in a file "
                     L"without a UTF-16 byte-order mark, which Windows' reader takes in the ANSI "
                     L"code page of the machine it runs on: a machine of another code page shows "
                     L"other characters. Save the file as UTF-16 LE with its byte-order mark (in "
                     L"Notepad: UTF-16 LE, or Unicode).");
}

// The words a text of the setup names a Windows in: "Windows 2000 Service Pack 3", "Windows 10",
// "Windows 5.2".
std::wstring WindowsWords(const OSVERSIONINFOEXW& version)
{
    struct Named {
        DWORD major;
        DWORD minor;
        const wchar_t* name;
    };
    static const Named named[] = {
        {5, 0, L"Windows 2000"}, {5, 1, L"Windows XP"}, {6, 0, L"Windows Vista"},
        {6, 1, L"Windows 7"},    {6, 2, L"Windows 8"},  {6, 3, L"Windows 8.1"},
        {10, 0, L"Windows 10"},
    };
    std::wstring words = L"Windows " + std::to_wstring(version.dwMajorVersion) + L"." +
                         std::to_wstring(version.dwMinorVersion);
    for (const Named& n : named) {
        if (n.major == version.dwMajorVersion && n.minor == version.dwMinorVersion) {
            words = n.name;
        }
    }
    if (version.wServicePackMajor > 0) {
        words += L" Service Pack " + std::to_wstring(version.wServicePackMajor);
    }
    return words;
}

// Where the text names its Windows: "<Windows ...> or later", and the line that says so.
struct StatedWindows {
    bool found = false;
    size_t start = 0;
    size_t length = 0;
    std::wstring line;
};

StatedWindows FindStatedWindows(const std::wstring& text)
{
    StatedWindows stated;
    const size_t later = text.find(L" or later");
    const size_t start = later == std::wstring::npos ? later : text.rfind(L"Windows ", later);
    if (start == std::wstring::npos) {
        return stated;
    }
    stated.found = true;
    stated.start = start;
    stated.length = later - start;
    const size_t lineStart = text.find_last_of(L"\r\n", start);
    const size_t from = lineStart == std::wstring::npos ? 0 : lineStart + 1;
    stated.line = text.substr(from, text.find_first_of(L"\r\n", later) - from);
    return stated;
}

// A text as a settings value writes it: "\n" for each line end, "\\" for a backslash, and
// without the blanks before a line end, which nobody sees.
std::wstring AsSettingValue(const std::wstring& text)
{
    std::wstring value;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, L"\r\n") == 0) {
            while (!value.empty() && value.back() == L' ') {
                value.pop_back();
            }
            value += L"\\n";
            ++i;
        } else if (text[i] == L'\\') {
            value += L"\\\\";
        } else {
            value += text[i];
        }
    }
    return value;
}

bool IsTextReplaced(const std::vector<std::wstring>& sectionsRead, int id, const std::wstring& own)
{
    for (const std::wstring& section : sectionsRead) {
        wchar_t text[kOwnTextCapacity];
        if (ReadTextReplacement(section.c_str(), id, own.c_str(), ShownTextCapacity(id), text) ==
            ReplacementRead::Usable) {
            return true;
        }
    }
    return false;
}

// The key that makes the requirement: the first of them the SETUP section gives.
const wchar_t* RequirementKey()
{
    static const wchar_t* const keys[] = {L"SETUP_OSMAJVER", L"SETUP_OSMINVER",
                                          L"SETUP_SERVICEPACKMAJOR"};
    for (const wchar_t* key : keys) {
        if (!RawValue(L"SETUP", key).empty()) {
            return key;
        }
    }
    return keys[0];
}

// Text 122 names one Windows, whatever the settings require: a setup that requires another
// tells the users it refuses something untrue unless it words the text itself.
void ReviewRequirementText(HINSTANCE module, const std::vector<std::wstring>& sectionsRead,
                           FindingList& findings)
{
    OsRequirement requirement;
    ReadOsRequirement(requirement);
    const OSVERSIONINFOEXW& version = requirement.version;
    // Without a requirement every Windows meets it, and nobody sees the text.
    if (version.dwMajorVersion == 0 && version.dwMinorVersion == 0 && version.wServicePackMajor == 0) {
        return;
    }
    const std::wstring own = OwnText(module, kRequirementText);
    const StatedWindows stated = FindStatedWindows(own);
    const std::wstring required = WindowsWords(version);
    if (!stated.found || own.compare(stated.start, stated.length, required) == 0 ||
        IsTextReplaced(sectionsRead, kRequirementText, own)) {
        return;
    }
    std::wstring replacement = own;
    replacement.replace(stated.start, stated.length, required);
    findings.Warning(Rule::TextContradictsSettings, L"SETUP", RequirementKey(),
                     L"Text 122 will tell users \"" + stated.line + L"\", but these settings "
                     L"require " + required + L". Give it the Windows they require, for every "
                     L"language, with this line in [TEXTS]: \"122=" + AsSettingValue(replacement) + L"\".");
}

}  // namespace

void ReviewTexts(FindingList& findings)
{
    const HINSTANCE module = GetModuleHandleW(nullptr);
    std::vector<std::wstring> sections;
    std::vector<std::wstring> sectionsRead;
    for (const std::wstring& section : SectionNames()) {
        // The reader takes the first section of a name; a later one is a finding of its own.
        if (!IsTextsSection(section) || IsListed(sections, section)) {
            continue;
        }
        sections.push_back(section);
        if (IsTextsSectionRead(section)) {
            sectionsRead.push_back(section);
        }
    }
    BeyondAscii beyond;
    for (const std::wstring& section : sections) {
        ReviewTextsSectionLanguage(section, findings);
        ReviewTextEntries(module, section, beyond, findings);
    }
    ReviewTextEncoding(beyond, findings);
    ReviewRequirementText(module, sectionsRead, findings);
}
