// Files and folders of one test: a fresh folder under the system's temporary folder that is
// removed again, settings files written into it, and files read back as bytes or UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::wstring& Path() const { return path_; }
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }

    // Makes this folder the process's temporary folder (TMP and TEMP) until destruction, so
    // that the temporary files a test makes can be seen and counted.
    void UseAsTemporaryFolder();

private:
    std::wstring path_;
    std::wstring savedTmp_;
    std::wstring savedTemp_;
    bool redirected_ = false;
};

// Writes the text as UTF-16LE with a byte-order mark, the way the profile functions read it.
void WriteSettingsFile(const std::wstring& path, const std::wstring& text);
void WriteBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
std::string ReadBytes(const std::wstring& path);
// The file's bytes as UTF-16LE, without looking for a byte-order mark.
std::wstring ReadUtf16(const std::wstring& path);
std::vector<std::wstring> ListFiles(const std::wstring& folder);
// Splits after every "\r\n"; a last piece without one is kept.
std::vector<std::wstring> SplitLines(const std::wstring& text);
// The line without its "[m/d/y hh:mm:ss] " prefix; empty when the prefix is malformed.
std::wstring WithoutTimePrefix(const std::wstring& line);
std::string Narrow(const std::wstring& text);

// A file of the build folder, as Wine sees it through drive Z:.
std::wstring BuildFile(const char* relative);
bool CopyFileTo(const std::wstring& from, const std::wstring& to);

// Opens the process-wide log into a file of its own for one test; Messages closes it and
// gives the lines between header and footer without their time prefixes.
class CapturedLog {
public:
    CapturedLog();
    ~CapturedLog();
    std::vector<std::wstring> Messages();

private:
    TestFolder temp_;
    TestFolder folder_;
};
