/*
 * Reads a settings file as raw bytes and answers two kinds of question about it: where its entries
 * stand, and how it was encoded. Each function given a path reads the file again through
 * ReadBytes; nothing is kept between calls. For entries, Decode turns the bytes into text and
 * ReadEntryLines cuts that into a list, which FindRepeatedEntries walks itself and which callers
 * hand to FindEntryPlace and PlaceOfLine, so one read serves many lookups. The encoding checks
 * start from the bytes, because decoding would hide what they look for. A file that cannot be
 * opened gives the same result as an empty one.
 */
#include "SettingsFileText.h"

#include "config/SetupIni.h"

#include <windows.h>

#include <map>

namespace {

// Keeps a huge file from filling memory, and keeps byte counts well inside the int that
// MultiByteToWideChar takes.
constexpr DWORD kLargestFile = 16 * 1024 * 1024;

std::string ReadBytes(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    std::string bytes;
    char chunk[65536];
    DWORD read = 0;
    // The limit is tested before a chunk is read, so a larger file is cut off near the limit
    // without any error. A failed read also ends the loop, and the bytes read so far are returned.
    while (bytes.size() < kLargestFile && ReadFile(file, chunk, sizeof(chunk), &read, nullptr) &&
           read != 0) {
        bytes.append(chunk, read);
    }
    CloseHandle(file);
    return bytes;
}

std::wstring FromCodePage(UINT codePage, const char* data, size_t size)
{
    // MultiByteToWideChar refuses a length of 0, so empty input has to be answered here.
    if (size == 0) {
        return std::wstring();
    }
    // The first call only measures and the second fills. As the size is passed explicitly, the
    // length counts no terminating null.
    const int length = MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), &text[0], length);
    return text;
}

std::wstring Decode(const std::string& bytes)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (StartsWithUtf16Mark(b, n)) {
        const bool little = b[0] == 0xFF;
        std::wstring text;
        // Starts behind the two bytes of the mark and joins pairs: FF FE 41 00 gives 0x41 | 0x00
        // << 8, an "A". An odd byte at the end has no partner and is dropped.
        for (size_t i = 2; i + 1 < n; i += 2) {
            text += static_cast<wchar_t>(little ? b[i] | (b[i + 1] << 8) : (b[i] << 8) | b[i + 1]);
        }
        return text;
    }
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        return FromCodePage(CP_UTF8, bytes.data() + 3, n - 3);
    }
    return FromCodePage(CP_ACP, bytes.data(), n);
}

std::wstring Trim(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) {
        return std::wstring();
    }
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// Upper-cases in place, one character for one, so that names differing only in case compare equal.
// The result is for comparing; findings show the name as written.
std::wstring Folded(std::wstring text)
{
    if (!text.empty()) {
        CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    }
    return text;
}

}  // namespace

std::vector<EntryLine> ReadEntryLines(const std::wstring& path)
{
    const std::wstring text = Decode(ReadBytes(path));
    std::vector<EntryLine> entries;
    std::wstring section;
    bool inSection = false;
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        ++lineNumber;
        const std::wstring raw = text.substr(start, end - start);
        const std::wstring line = Trim(raw);
        // Taken from the untrimmed line, as trimming would lose the indent: "  KEY=1" has its
        // first character at index 2, so column 3. A blank line gives npos, which ends up as 0,
        // but it is skipped below.
        const int column = static_cast<int>(raw.find_first_not_of(L" \t")) + 1;
        // "\r\n" is stepped over as one line end, otherwise every such line would count twice. On
        // a last line without an end, start becomes text.size() + 1 and the loop stops.
        start = end + (text.compare(end, 2, L"\r\n") == 0 ? 2 : 1);

        // Blank lines and comments are dropped only after lineNumber has counted them, so the
        // numbers match an editor's.
        if (line.empty() || line[0] == L';') {
            continue;
        }
        if (line[0] == L'[') {
            // The reader takes the name up to the last ']' of the line.
            const size_t close = line.rfind(L']');
            // For "[A]B]" the last bracket is at 4, so three characters from index 1 give "A]B".
            // Without any bracket the rest of the line is the name.
            section = Trim(line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
            inSection = true;
            entries.push_back({section, std::wstring(), true, {lineNumber, column}});
            continue;
        }
        if (inSection) {
            // A line without "=" becomes a key as a whole, since find then returns npos and substr
            // takes everything.
            entries.push_back(
                {section, Trim(line.substr(0, line.find(L'='))), false, {lineNumber, column}});
        }
    }
    return entries;
}

std::vector<RepeatedEntry> FindRepeatedEntries(const std::wstring& path)
{
    std::vector<RepeatedEntry> repeated;
    std::map<std::wstring, int> sections;
    std::map<std::wstring, int> keys;
    // Keys of a repeated section are never read, so they are not compared either.
    bool ignoredSection = false;
    for (const EntryLine& entry : ReadEntryLines(path)) {
        const int lineNumber = entry.place.line;
        if (entry.header) {
            const auto inserted = sections.emplace(Folded(entry.section), lineNumber);
            ignoredSection = !inserted.second;
            if (ignoredSection) {
                repeated.push_back({entry.section, std::wstring(), inserted.first->second, lineNumber});
            }
            continue;
        }
        if (ignoredSection) {
            continue;
        }
        // The line feed cannot occur in a name, because lines are split at it. It keeps section
        // "AB" with key "C" apart from section "A" with key "BC".
        const auto inserted =
            keys.emplace(Folded(entry.section) + L"\n" + Folded(entry.key), lineNumber);
        if (!inserted.second) {
            repeated.push_back({entry.section, entry.key, inserted.first->second, lineNumber});
        }
    }
    return repeated;
}

EntryPlace FindEntryPlace(const std::vector<EntryLine>& lines, const std::wstring& section,
                          const std::wstring& key)
{
    const std::wstring wantedSection = Folded(section);
    const std::wstring wantedKey = Folded(key);
    // The answer when the section is missing; once its header is met, that header's place replaces
    // it as the fallback for a missing key.
    EntryPlace header = {1, 0};
    bool found = false;
    for (const EntryLine& entry : lines) {
        const bool sameSection = Folded(entry.section) == wantedSection;
        if (entry.header) {
            if (found) {
                break;  // the first section of the name has ended
            }
            if (sameSection) {
                header = entry.place;
                found = true;
            }
            continue;
        }
        // Testing found is enough to know the section, as the loop ends at the next header.
        if (found && !wantedKey.empty() && Folded(entry.key) == wantedKey) {
            return entry.place;
        }
    }
    return header;
}

EntryPlace PlaceOfLine(const std::vector<EntryLine>& lines, int line)
{
    for (const EntryLine& entry : lines) {
        if (entry.place.line == line) {
            return entry.place;
        }
    }
    return {line, 0};
}

bool LooksLikeUtf16WithoutMark(const std::wstring& path)
{
    const std::string bytes = ReadBytes(path);
    const size_t n = bytes.size() < 64 ? bytes.size() : 64;
    if (n < 4 || StartsWithUtf16Mark(reinterpret_cast<const unsigned char*>(bytes.data()), n)) {
        return false;
    }
    // Counts zeros at odd offsets, where little-endian UTF-16 keeps the high byte, which is zero
    // for Latin letters. At least half must be zero: of 64 bytes, 16 of the 32 looked at.
    size_t zeroHighBytes = 0;
    for (size_t i = 1; i < n; i += 2) {
        zeroHighBytes += bytes[i] == '\0' ? 1 : 0;
    }
    return zeroHighBytes * 2 >= n / 2;
}

bool IsReadAsUtf16(const std::wstring& path)
{
    const std::string bytes = ReadBytes(path);
    return StartsWithUtf16Mark(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

namespace {

// The lines of a text as the reader ends them: at "\r\n", "\r" or "\n".
std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, L"\r\n") == 0 ? 2 : 1);
    }
    return lines;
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

}  // namespace

Utf8Text FindUtf8Text(const std::wstring& path)
{
    Utf8Text result;
    const std::string bytes = ReadBytes(path);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (StartsWithUtf16Mark(b, bytes.size())) {
        return result;
    }
    // Set before the bytes are checked, so it can be true in a result whose found is false; found
    // has to be tested first.
    result.byteOrderMark = bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
    const size_t skipped = result.byteOrderMark ? 3 : 0;
    const char* data = bytes.data() + skipped;
    const int size = static_cast<int>(bytes.size() - skipped);
    // Every byte beyond ASCII must be part of UTF-8: an ANSI file's "Café" is not.
    if (size > 0 && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, size, nullptr, 0) == 0) {
        return result;
    }
    const std::vector<std::wstring> written = SplitLines(FromCodePage(CP_UTF8, data, size));
    size_t line = 0;
    while (line < written.size() && IsAscii(written[line])) {
        ++line;
    }
    if (line == written.size()) {
        // Pure ASCII reads the same in UTF-8 and ANSI, so without a mark there is nothing to
        // report.
        if (!result.byteOrderMark) {
            return result;
        }
        line = 0;  // the mark alone, in front of the first line
    }
    const std::vector<std::wstring> read = SplitLines(FromCodePage(CP_ACP, bytes.data(), bytes.size()));
    result.found = true;
    result.line = static_cast<int>(line) + 1;
    // A file of nothing but the mark has no written line at all, and the two decodings need not
    // give equally many lines, so both indexes are checked.
    result.written = line < written.size() ? written[line] : std::wstring();
    result.read = line < read.size() ? read[line] : std::wstring();
    return result;
}
