/*
 * Gives a test scratch folders on disk and the means to fill them, read them back and compare the
 * results. TestFolder creates a directory under the current temporary path and deletes it with its
 * contents on destruction. CapturedLog holds two such folders: one takes over TMP and TEMP, the
 * other receives the log, which Messages reads back through ReadUtf16, SplitLines and
 * WithoutTimePrefix. The environment and the log belong to the whole process, so objects that
 * redirect them have to be destroyed in the reverse order of their creation.
 */
#include "TestFiles.h"

#include <cwctype>

namespace {

// Works depth first, because RemoveDirectoryW succeeds only on an empty folder.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // Following these two entries would recurse into the same folder or its parent.
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring full = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(find, &entry));
        // An open search handle would keep the folder itself from being removed below.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

std::wstring Environment(const wchar_t* name)
{
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    // The call returns 0 for an unset variable and the needed size when the buffer is too small;
    // both give an empty string.
    return (length == 0 || length >= MAX_PATH) ? std::wstring() : std::wstring(value);
}

}  // namespace

TestFolder::TestFolder()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // CreateDirectoryW fails on an existing name, so two folders made within one tick end in -0
    // and -1.
    for (unsigned attempt = 0;; ++attempt) {
        wchar_t name[MAX_PATH];
        _snwprintf(name, MAX_PATH, L"%ssetup-test-%lu-%u-%u", temp, GetCurrentProcessId(),
                   GetTickCount(), attempt);
        // _snwprintf writes no terminator when the text fills the buffer.
        name[MAX_PATH - 1] = L'\0';
        if (CreateDirectoryW(name, nullptr)) {
            path_ = name;
            break;
        }
    }
}

TestFolder::~TestFolder()
{
    if (redirected_) {
        // An empty saved value stands for a variable that was not set; nullptr removes it again.
        SetEnvironmentVariableW(L"TMP", savedTmp_.empty() ? nullptr : savedTmp_.c_str());
        SetEnvironmentVariableW(L"TEMP", savedTemp_.empty() ? nullptr : savedTemp_.c_str());
    }
    RemoveTree(path_);
}

void TestFolder::UseAsTemporaryFolder()
{
    // A second call must not save this folder's own path as the value to restore.
    if (!redirected_) {
        savedTmp_ = Environment(L"TMP");
        savedTemp_ = Environment(L"TEMP");
        redirected_ = true;
    }
    SetEnvironmentVariableW(L"TMP", path_.c_str());
    SetEnvironmentVariableW(L"TEMP", path_.c_str());
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

void WriteSettingsFile(const std::wstring& path, const std::wstring& text)
{
    // L"A" ends up as the four bytes FF FE 41 00.
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    WriteBytes(path, bytes);
}

bool FileExists(const std::wstring& path)
{
    // Folders have attributes too, so an existing folder also gives true.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;
    // Sharing for writing lets a file be read while another handle still has it open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    char block[4096];
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop.
    while (ReadFile(file, block, sizeof(block), &read, nullptr) && read != 0) {
        bytes.append(block, read);
    }
    CloseHandle(file);
    return bytes;
}

std::wstring ReadUtf16(const std::wstring& path)
{
    const std::string bytes = ReadBytes(path);
    // An odd last byte is dropped: 5 bytes give 2 characters. A byte-order mark stays as the first
    // character.
    std::wstring text(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        // Without the unsigned casts a byte from 0x80 up would be sign-extended: E9 00 would give
        // 0xFFE9 instead of 0x00E9.
        text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return text;
}

std::vector<std::wstring> ListFiles(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        // This also drops the "." and ".." entries, which are directories.
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            names.push_back(entry.cFileName);
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            // Text that ends in a line end leaves nothing over, so no empty last line is added.
            if (start < text.size()) {
                lines.push_back(text.substr(start));
            }
            return lines;
        }
        // The line end stays with its line: "a\r\nb" has end 1, gives "a\r\n", and the search goes
        // on at 3.
        lines.push_back(text.substr(start, end + 2 - start));
        start = end + 2;
    }
}

std::wstring WithoutTimePrefix(const std::wstring& line)
{
    // [m/d/yyyy hh:mm:ss]
    size_t i = 0;
    // Both helpers advance the shared position i, so the order of the calls below is the format
    // itself. Digits are counted, not checked for range: month 99 passes.
    auto digits = [&](size_t minimum, size_t maximum) {
        size_t count = 0;
        while (i < line.size() && std::iswdigit(line[i]) && count < maximum) {
            ++i;
            ++count;
        }
        return count >= minimum;
    };
    auto expect = [&](wchar_t c) {
        if (i < line.size() && line[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    // For "[1/5/2024 09:03:07] Start" i stops at 20 and "Start" is returned. The first mismatch
    // ends the chain.
    if (expect(L'[') && digits(1, 2) && expect(L'/') && digits(1, 2) && expect(L'/') &&
        digits(4, 4) && expect(L' ') && digits(2, 2) && expect(L':') && digits(2, 2) &&
        expect(L':') && digits(2, 2) && expect(L']') && expect(L' ')) {
        return line.substr(i);
    }
    return std::wstring();
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty()) {
        return std::string();
    }
    // The first call measures and the second fills. The length is passed explicitly, so no
    // terminator is counted.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], length,
                        nullptr, nullptr);
    return out;
}

std::wstring BuildFile(const char* relative)
{
    std::string unixPath = std::string(SETUP_BUILD_DIR) + "/" + relative;
    std::wstring path = L"Z:";
    for (char c : unixPath) {
        path += (c == '/') ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return path;
}

bool CopyFileTo(const std::wstring& from, const std::wstring& to)
{
    // FALSE lets the copy replace an existing target.
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

#include "config/SetupOptions.h"
#include "log/SetupLog.h"

CapturedLog::CapturedLog()
{
    // The log is process-wide: a capture made inside another takes it over.
    GetSetupLog().CloseLog();
    // Both folders already exist here, so neither lies inside the other. The log goes to folder_,
    // apart from the temporary files collected in temp_.
    temp_.UseAsTemporaryFolder();
    SetupOptions options(nullptr);
    options.SetLogPath(folder_.File(L"captured.log").c_str());
    GetSetupLog().OpenLog(options);
}

CapturedLog::~CapturedLog()
{
    // This body runs before the members are destroyed, so the log is closed before its folder is
    // deleted.
    GetSetupLog().CloseLog();
}

std::vector<std::wstring> CapturedLog::Messages()
{
    GetSetupLog().CloseLog();
    std::vector<std::wstring> messages;
    const std::vector<std::wstring> lines = SplitLines(ReadUtf16(folder_.File(L"captured.log")));
    // Skips the first and last line. Writing i + 1 keeps an empty file from wrapping size() - 1
    // around. A malformed prefix yields an empty message, so the count still matches the lines.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        messages.push_back(WithoutTimePrefix(lines[i]));
    }
    return messages;
}
